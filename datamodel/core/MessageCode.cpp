// Names of the message codes and severities.
#include "datamodel/core/MessageCode.h"

namespace TrevalonDataModel {

// Turns message codes and severities into constant texts through two independent switches. Both
// return string literals, so a caller never frees the result and it stays valid for the whole run.
// The codes are spelled as numbers here, so a constant added to MessageCode needs its own case
// too, or its name comes out as "?".
const char* messageCodeName(int32_t code) {
  switch (code) {
    case 0:
      return "Ok";
    case 1:
      return "OperationSuccessful";
    case 2:
      return "HigherVersion";
    case 3:
      return "FutureObjectLoaded";
    case 1000:
      return "ReadingFutureObject";
    case 1001:
      return "ExternalFileNotFound";
    case 1002:
      return "TrvTextFileNotSaved";
    // The failure cases run without a gap from -10000 to -9967, the same bounds isErrorCode tests;
    // a code added after -9967 also needs LastError moved.
    case -10000:
      return "UnknownObject";
    case -9999:
      return "UnknownPropertyType";
    case -9998:
      return "EmptyName";
    case -9997:
      return "PrimitiveTypeWithMode";
    case -9996:
      return "ReadingJson";
    case -9995:
      return "JsonSyntax";
    case -9994:
      return "PathNotFound";
    case -9993:
      return "CannotCreateDir";
    // Shares its text with code 2, so the name alone does not tell a refusal from a success with a
    // note; isErrorCode does, being true for -9992 and false for 2.
    case -9992:
      return "HigherVersion";
    case -9991:
      return "BadVersionFormat";
    case -9990:
      return "NullObject";
    case -9989:
      return "ReadingFile";
    case -9988:
      return "WritingFile";
    case -9987:
      return "ReadingObject";
    case -9986:
      return "PathNotDirectory";
    case -9985:
      return "CannotCreateFile";
    case -9984:
      return "PathNotFile";
    case -9983:
      return "CannotDeleteFile";
    case -9982:
      return "NameNotFound";
    case -9981:
      return "NameNotUnique";
    case -9980:
      return "CopyingFile";
    case -9979:
      return "RenamingFile";
    case -9978:
      return "InvalidId";
    case -9977:
      return "MoreThanOneObjectFound";
    case -9976:
      return "NotFullyLoaded";
    case -9975:
      return "JsonValueOutOfRange";
    case -9974:
      return "JsonValueNotConvertibleToReal";
    case -9973:
      return "WritingJson";
    case -9972:
      return "ObjectNotFound";
    case -9971:
      return "EmptyPath";
    case -9970:
      return "EmptyVector";
    case -9969:
      return "InvalidType";
    case -9968:
      return "UndefinedId";
    case -9967:
      return "InconsistentId";
    default:
      return "?";
  }
}

// Takes a plain int32_t, so a value outside the enum, such as 3, reaches the default instead of
// needing a check by the caller.
const char* severityName(int32_t severity) {
  switch (severity) {
    case SeverityInfo:
      return "Info";
    case SeverityWarning:
      return "Warning";
    case SeverityError:
      return "Error";
    default:
      return "?";
  }
}

}  // namespace TrevalonDataModel
