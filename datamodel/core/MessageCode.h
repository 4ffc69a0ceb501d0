// The message codes of the data model. Every load, save and lookup returns one of them and files a
// message with it: 0 is plain success, a positive code success with a note, a code from -10000 to
// -9967 failure. Codes 1000 to 1002 are warnings.
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

namespace MessageCode {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t OperationSuccessful = 1;
// A newer minor version was loaded (information; its name is "HigherVersion").
inline constexpr int32_t HigherMinorVersion = 2;
inline constexpr int32_t FutureObjectLoaded = 3;
inline constexpr int32_t ReadingFutureObject = 1000;
inline constexpr int32_t ExternalFileNotFound = 1001;
inline constexpr int32_t TrvTextFileNotSaved = 1002;
inline constexpr int32_t UnknownObject = -10000;
inline constexpr int32_t UnknownPropertyType = -9999;
inline constexpr int32_t EmptyName = -9998;
inline constexpr int32_t PrimitiveTypeWithMode = -9997;
inline constexpr int32_t ReadingJson = -9996;
inline constexpr int32_t JsonSyntax = -9995;
inline constexpr int32_t PathNotFound = -9994;
inline constexpr int32_t CannotCreateDir = -9993;
// A newer major version was refused.
inline constexpr int32_t HigherVersion = -9992;
inline constexpr int32_t BadVersionFormat = -9991;
inline constexpr int32_t NullObject = -9990;
inline constexpr int32_t ReadingFile = -9989;
inline constexpr int32_t WritingFile = -9988;
inline constexpr int32_t ReadingObject = -9987;
inline constexpr int32_t PathNotDirectory = -9986;
inline constexpr int32_t CannotCreateFile = -9985;
inline constexpr int32_t PathNotFile = -9984;
inline constexpr int32_t CannotDeleteFile = -9983;
inline constexpr int32_t NameNotFound = -9982;
inline constexpr int32_t NameNotUnique = -9981;
inline constexpr int32_t CopyingFile = -9980;
inline constexpr int32_t RenamingFile = -9979;
inline constexpr int32_t InvalidId = -9978;
inline constexpr int32_t MoreThanOneObjectFound = -9977;
inline constexpr int32_t NotFullyLoaded = -9976;
inline constexpr int32_t JsonValueOutOfRange = -9975;
inline constexpr int32_t JsonValueNotConvertibleToReal = -9974;
inline constexpr int32_t WritingJson = -9973;
inline constexpr int32_t ObjectNotFound = -9972;
inline constexpr int32_t EmptyPath = -9971;
inline constexpr int32_t EmptyVector = -9970;
inline constexpr int32_t InvalidType = -9969;
inline constexpr int32_t UndefinedId = -9968;
inline constexpr int32_t InconsistentId = -9967;

inline constexpr int32_t FirstError = UnknownObject;
inline constexpr int32_t LastError = InconsistentId;
}  // namespace MessageCode

// Severities of a code.
enum MessageSeverity : int32_t { SeverityInfo = 0, SeverityWarning = 1, SeverityError = 2 };

// The code's name ("HigherVersion" for both 2 and -9992), "?" for a code that has none.
const char* messageCodeName(int32_t code);

// "Info", "Warning", "Error"; "?" for any other value.
const char* severityName(int32_t severity);

// True for the failure range -10000..-9967.
inline bool isErrorCode(int32_t code) {
  return code >= MessageCode::FirstError && code <= MessageCode::LastError;
}

}  // namespace TrevalonDataModel
