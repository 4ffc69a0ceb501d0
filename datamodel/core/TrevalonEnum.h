// Base of every enumeration of the data model. An enumeration object holds one int32 value; its class
// knows the PascalCase names of its values, parses names case-insensitively (an "Enum::" qualifier is
// dropped) and can keep names written by a newer version: those get values above the highest defined
// one and live in a process-wide registry whose texts never move, so they are written back unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace TrevalonDataModel {

// One defined value of an enumeration and the name written for it.
struct EnumName {
  int32_t value;
  const char* name;
};

class TrevalonEnum {
 public:
  TrevalonEnum() = default;
  explicit TrevalonEnum(int32_t value) : value_(value) {}
  TrevalonEnum(const TrevalonEnum&) = default;
  TrevalonEnum& operator=(const TrevalonEnum&) = default;
  virtual ~TrevalonEnum() = default;

  // The name of the current value. A value the class does not define gives the empty text, or with
  // resolveUnknown the name kept for it (empty when none). The text lives until the process ends.
  virtual const char* toName(bool resolveUnknown) const = 0;

  // Sets the value from a name; true when the name was recognised or (keepUnknown) kept. On false the
  // value is the class's starting value (0, or 1 for enumerations that begin at 1). A null text is
  // read as the empty text.
  virtual bool parse(const char* text, bool keepUnknown) = 0;

  // The highest value the class defines (the base: 0).
  virtual int highestValue() const;

  int32_t value() const { return value_; }
  void setValue(int32_t value) { value_ = value; }

  // Keeps name for the enumeration className and stores its value (highestValue() + 1 + its position
  // in the class's list) in *value; the same name always gets the same value in this process. False
  // only when value is null. Thread-safe.
  bool registerUnknownName(const char* className, const std::string& name, int32_t* value) const;

  // The name kept for value in className's list, or the empty text. The text never moves. Thread-safe.
  const char* unknownName(const char* className, int32_t value) const;

  // The part of text that is matched: after a leading qualifier ending in "::" (when the first ':' is
  // directly followed by a second), else the whole text.
  static std::string stripNamespace(const char* text);

 protected:
  // The parse and name rules over a class's constant name table, for the subclasses' overrides.
  bool parseWithNames(std::span<const EnumName> names, const char* className, int32_t startValue,
                      const char* text, bool keepUnknown);
  const char* nameWithNames(std::span<const EnumName> names, const char* className,
                            bool resolveUnknown) const;

 private:
  int32_t value_ = 0;
};

}  // namespace TrevalonDataModel
