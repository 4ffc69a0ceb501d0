// Reading properties by kind from JSON entries, comparing along table chains and listing names.
#include "datamodel/core/PropertyDescriptor.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>

#include "datamodel/core/ITrevalonSerializer.h"
#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonDateTime.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/core/TrevalonUniqueFileObject.h"
#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/PropertyWriter.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "tests/datamodel/JsonTestSupport.h"

namespace TrevalonDataModel {
namespace {

// A class with one member of every plain kind.
class KindsProbe : public TrevalonUniqueObject {
 public:
  KindsProbe() : TrevalonUniqueObject("KindsProbe") {}
  std::shared_ptr<TrevalonObject> clone() const override { return std::make_shared<KindsProbe>(*this); }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  // Hands out a bare pointer to the table, so the array is static and endProperty() marks where a
  // walk over it stops. It takes no object, which lets a derived class name it as its next link,
  // just as this one names the base's.
  static PropertyTableEntry staticPropertyTable() {
    // The order of the records matters: loads read in this order and propertyNames() lists in it.
    // Keys are matched as written, which is why "Description " carries its trailing blank through
    // loading and listing.
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&KindsProbe::name>("Name"),
        makeProperty<&KindsProbe::description>("Description "),
        makeProperty<&KindsProbe::solveState>("State"),
        makeProperty<&KindsProbe::flag>("Flag"),
        makeProperty<&KindsProbe::small>("Small"),
        makeProperty<&KindsProbe::tiny>("Tiny"),
        makeProperty<&KindsProbe::count>("Count"),
        makeProperty<&KindsProbe::unsignedCount>("UnsignedCount"),
        makeProperty<&KindsProbe::big>("Big"),
        makeProperty<&KindsProbe::huge>("Huge"),
        makeProperty<&KindsProbe::ratio>("Ratio"),
        makeProperty<&KindsProbe::value>("Value"),
        makeProperty<&KindsProbe::extra>("Extra"),
        makeProperty<&KindsProbe::reference>("Reference"),
        makeProperty<&KindsProbe::version>("Version"),
        makeProperty<&KindsProbe::created>("Created"),
        endProperty(),
    };
    // The second part is a function, not a table, so the chain is followed by calling it. Through
    // it the inherited records are reached after the sixteen own ones.
    return {table, &TrevalonUniqueObject::staticPropertyTable};
  }

  std::string name;
  std::string description;
  SolveStateType solveState;
  // The plain members start at zero or false, so a test that finds another value knows the load
  // wrote it, and one that finds zero after a failure knows it did not.
  bool flag = false;
  int8_t small = 0;
  uint16_t tiny = 0;
  int32_t count = 0;
  uint32_t unsignedCount = 0;
  int64_t big = 0;
  uint64_t huge = 0;
  float ratio = 0;
  double value = 0;
  TrevalonJson extra;
  TrevalonUniqueId reference = TrevalonUniqueId::Undefined();
  TrevalonVersion version = TrevalonVersion::current();
  TrevalonDateTime created;
};

// The kinds follow from the member types at compile time.
static_assert(property_detail::naturalKindOf<std::string>() == PropertyKind::String);
// An id has a kind of its own rather than counting as text, so loading can refuse an ill-formed
// one with InvalidId.
static_assert(property_detail::naturalKindOf<TrevalonUniqueId>() == PropertyKind::IdReference);
static_assert(property_detail::naturalKindOf<SolveStateType>() == PropertyKind::Enumeration);
static_assert(property_detail::naturalKindOf<uint16_t>() == PropertyKind::UInt16);
// A class described by its own property table, used as a member, would be an embedded object.
static_assert(property_detail::naturalKindOf<KindsProbe>() == PropertyKind::EmbeddedObject);
// The allowance runs one way: an id member may be declared as a plain string, but a std::string
// member may not be declared as an id reference.
static_assert(property_detail::kindAllowed<TrevalonUniqueId>(PropertyKind::String));
static_assert(!property_detail::kindAllowed<std::string>(PropertyKind::IdReference));

using orvtest::parseJson;

// An entry "{"type": ..., "id": "probe-1", "attributes": {<attributes>}}".
TrevalonJson entryWith(const std::string& attributes) {
  // The argument is pasted in unchecked, so it must be a comma-separated run of members without
  // outer braces. An empty string gives "attributes": {}, an entry that sets only the id.
  return TrevalonJson(
      parseJson(R"({"type": "KindsProbe", "id": "probe-1", "attributes": {)" + attributes + "}}"));
}

// Keeps the outcome together with the probe and the messages, so a test can look at all three
// after the load. The code has no value until loadProbe() sets it.
struct LoadResult {
  int32_t code;
  KindsProbe probe;
  TrevalonMessages messages;
};

// Loads into the caller's result, with a cache and options that live only for this call. Whatever
// a test reads afterwards, such as folder(), must therefore have been kept by the probe itself.
void loadProbe(const std::string& attributes, LoadResult& result) {
  TrevalonCache cache("/project", StorageMode::SingleFile);
  LoadOptions options;
  result.code = result.probe.load(cache, entryWith(attributes), result.messages, &options);
}

TEST(PropertyTableTest, ReadsEveryKindFromTheAttributes) {
  LoadResult r;
  // Several values sit on an edge: -128 and 65535 are limits of int8_t and uint16_t, and
  // 18446744073709551615 is 2^64 - 1. The 3.0 fits an integer because its fraction is zero, the
  // enumeration name is matched despite its upper case, and the date has fields without leading
  // zeros.
  loadProbe(R"("Name": "n", "Description ": "with blank", "State": "solvestatetype::WARP", "Flag": true,
               "Small": -128, "Tiny": 65535, "Count": 3.0, "UnsignedCount": 7, "Big": -9000000000,
               "Huge": 18446744073709551615, "Ratio": 0.5, "Value": null, "Extra": [1, {"a": 2}],
               "Reference": "AbC-9", "Version": "14.160.0", "Created": "2021-3-4T5:6:7Z")",
            r);
  // Stops here on a failed load, with the collected messages printed, since the checks below would
  // only repeat the same failure for each member.
  ASSERT_EQ(r.code, MessageCode::Ok) << r.messages.toText(true, true, true, true);
  const KindsProbe& p = r.probe;
  EXPECT_EQ(p.id().str(), "probe-1");
  EXPECT_EQ(p.name, "n");
  EXPECT_EQ(p.description, "with blank");
  EXPECT_EQ(p.solveState.value(), SolveStateType::Warp);
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.small, -128);
  EXPECT_EQ(p.tiny, 65535);
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.unsignedCount, 7u);
  // Lies outside the 32-bit range, so a detour through int32_t would show.
  EXPECT_EQ(p.big, -9000000000LL);
  EXPECT_EQ(p.huge, 18446744073709551615ULL);
  EXPECT_FLOAT_EQ(p.ratio, 0.5f);
  // A null real is read as NaN. NaN equals nothing, itself included, so the check needs isnan()
  // rather than a comparison.
  EXPECT_TRUE(std::isnan(p.value));
  EXPECT_EQ(p.extra.value(), parseJson(R"([1, {"a": 2}])"));
  EXPECT_EQ(p.reference.str(), "AbC-9");
  // Minor 160 differs from the 159 of the library's own 14.159.1, which the member starts with, so
  // the value can only come from the entry.
  EXPECT_EQ(p.version.getMinor(), 160);
  EXPECT_EQ(p.version.getText(), "14.160.0");
  // The constructor takes the smallest unit first: second 7, minute 6, hour 5, day 4, month 3,
  // year 2021, the reverse of the text "2021-3-4T5:6:7Z".
  EXPECT_EQ(p.created, TrevalonDateTime(7, 6, 5, 4, 3, 2021));
  EXPECT_EQ(p.state(), Loaded);
  EXPECT_EQ(p.folder(), "/project");
  EXPECT_EQ(p.storageMode(), StorageMode::SingleFile);
  EXPECT_TRUE(r.messages.isEmpty());
}

TEST(PropertyTableTest, RefusesValuesThatDoNotFitTheirKind) {
  // One bad attribute, the code its load must return, and the key the error must name.
  struct Case {
    const char* attributes;
    int32_t code;
    const char* property;
  };
  // The integers miss by as little as possible: 128 is one past the int8_t maximum of 127, 65536
  // one past 65535, and -1 one below any unsigned range. 4294967296 is 2^32, which would become 0
  // if it were cut to 32 bits. Text is not parsed as a number, so "3" and "1.0" are refused too.
  const Case cases[] = {
      {R"("Count": 3.5)", MessageCode::JsonValueOutOfRange, "Count"},
      {R"("Count": "3")", MessageCode::JsonValueOutOfRange, "Count"},
      {R"("Count": 4294967296)", MessageCode::JsonValueOutOfRange, "Count"},
      {R"("UnsignedCount": -1)", MessageCode::JsonValueOutOfRange, "UnsignedCount"},
      {R"("Small": 128)", MessageCode::JsonValueOutOfRange, "Small"},
      {R"("Tiny": 65536)", MessageCode::JsonValueOutOfRange, "Tiny"},
      {R"("Big": 1.5)", MessageCode::JsonValueOutOfRange, "Big"},
      {R"("Huge": -1)", MessageCode::JsonValueOutOfRange, "Huge"},
      {R"("Value": "1.0")", MessageCode::JsonValueNotConvertibleToReal, "Value"},
      {R"("Ratio": [1])", MessageCode::JsonValueNotConvertibleToReal, "Ratio"},
      {R"("Reference": "a.b")", MessageCode::InvalidId, "Reference"},
      // Values jsoncpp cannot convert at all become a code instead of an exception.
      {R"("Name": ["x"])", MessageCode::JsonSyntax, "Name"},
      {R"("Flag": "yes")", MessageCode::JsonSyntax, "Flag"},
      {R"("State": {"a": 1})", MessageCode::JsonSyntax, "State"},
  };
  for (const Case& c : cases) {
    // A fresh result for each case, because messages add up and the check below expects exactly
    // one error.
    LoadResult r;
    loadProbe(c.attributes, r);
    EXPECT_EQ(r.code, c.code) << c.attributes;
    // A refused load does not move the object on from New, so the state tells a failed object from
    // a loaded one.
    EXPECT_EQ(r.probe.state(), New) << c.attributes;
    // An assertion rather than an expectation, since the next lines index the first error and must
    // not run on an empty list.
    ASSERT_EQ(r.messages.errors().size(), 1u) << c.attributes;
    // The error text is the object's id, a colon and the key, for example "probe-1: Count". The id
    // is already the entry's, so it has been taken over before the properties are read.
    EXPECT_EQ(r.messages.errors()[0].text(), std::string("probe-1: ") + c.property);
    EXPECT_EQ(r.messages.errors()[0].code(), c.code);
  }
}

TEST(PropertyTableTest, AFailingRecordStopsTheTableButKeepsWhatWasRead) {
  LoadResult r;
  // The table lists Name, then Count, then Value. Name is stored, Count fails on 3.5 and ends the
  // walk, and Value is never reached, so it keeps its 0.0 although the entry holds a good 2.0.
  loadProbe(R"("Name": "kept", "Count": 3.5, "Value": 2.0)", r);
  EXPECT_EQ(r.code, MessageCode::JsonValueOutOfRange);
  EXPECT_EQ(r.probe.name, "kept");
  EXPECT_EQ(r.probe.value, 0.0);
}

TEST(PropertyTableTest, RealsAcceptNullBooleansAndNumbers) {
  LoadResult r;
  // True becomes 1.0, which the initial 0 cannot be mistaken for, and null becomes NaN for a float
  // just as for a double.
  loadProbe(R"("Value": true, "Ratio": null)", r);
  ASSERT_EQ(r.code, MessageCode::Ok);
  EXPECT_EQ(r.probe.value, 1.0);
  EXPECT_TRUE(std::isnan(r.probe.ratio));
}

TEST(PropertyTableTest, NumberConversionsGiveCodesInsteadOfExceptions) {
  // The conversions return a pair of code and value. An array has no numeric reading, so the code
  // reports it, while the null below counts as valid input and yields NaN.
  EXPECT_EQ(jsonToDouble(Json::Value(Json::arrayValue)).first, MessageCode::JsonValueNotConvertibleToReal);
  EXPECT_TRUE(std::isnan(jsonToFloat(Json::Value()).second));
}

TEST(PropertyTableTest, UnknownEnumerationNamesLoadWithOneNoteAndAreKept) {
  LoadResult r;
  loadProbe(R"("State": "DryingFromANewerVersion")", r);
  ASSERT_EQ(r.code, MessageCode::Ok);
  // A name the enumeration does not know is given a number above 300, which keeps it apart from
  // the known values.
  EXPECT_GT(r.probe.solveState.value(), 300);
  // The original text stays available through toName(), so the unknown value is not lost by
  // loading it.
  EXPECT_STREQ(r.probe.solveState.toName(true), "DryingFromANewerVersion");
  // The unknown name is reported as information, not as an error, in keeping with the Ok code: the
  // load went through.
  ASSERT_EQ(r.messages.infos().size(), 1u);
  EXPECT_EQ(r.messages.infos()[0].code(), MessageCode::FutureObjectLoaded);
  EXPECT_EQ(
      r.messages.infos()[0].text(),
      "Enum 'State' contains value 'DryingFromANewerVersion' that is unknown for TrevalonDataModel library "
      "version 14.159.1. Object has been loaded, but unknown data will not be accessible. Object id : "
      "'probe-1'");
}

TEST(PropertyTableTest, EntriesWithoutAttributesAreReadFromThemselves) {
  KindsProbe probe;
  TrevalonCache cache("/p", StorageMode::Separated);
  TrevalonMessages messages;
  // There is no "attributes" object here, so the properties are looked up beside "type" and "id"
  // in the entry itself.
  TrevalonJson entry(parseJson(R"({"type": "KindsProbe", "id": "flat", "Name": "beside", "Count": 4})"));
  // Options are optional: a null pointer loads as well.
  ASSERT_EQ(probe.load(cache, entry, messages, nullptr), MessageCode::Ok);
  EXPECT_EQ(probe.id().str(), "flat");
  EXPECT_EQ(probe.name, "beside");
  EXPECT_EQ(probe.count, 4);
}

TEST(PropertyTableTest, EntriesOfTheWrongJsonTypeReadNothingAndThrowNothing) {
  // The first three are not objects at all, and the last is an object whose "attributes" is an
  // array. Each counts as having nothing to read, not as an error.
  for (const char* text :
       {R"([1, 2])", R"("text")", "null", R"({"type": "X", "id": "p", "attributes": [1]})"}) {
    KindsProbe probe;
    // Set to something other than the initial 0, so that a load which reset the member would be
    // noticed as well as one which wrote to it.
    probe.count = 9;
    TrevalonCache cache("/p", StorageMode::Separated);
    TrevalonMessages messages;
    EXPECT_EQ(probe.load(cache, TrevalonJson(parseJson(text)), messages, nullptr), MessageCode::Ok) << text;
    EXPECT_EQ(probe.count, 9) << text;
  }
}

TEST(PropertyTableTest, TheIdComesFromTheEntryEvenWhenTheAttributesHoldOne) {
  LoadResult r;
  // The base table has an "Id" record, yet the value under that key is passed over: the id is the
  // one beside "attributes", here "probe-1".
  loadProbe(R"("Id": "from-attributes")", r);
  ASSERT_EQ(r.code, MessageCode::Ok);
  EXPECT_EQ(r.probe.id().str(), "probe-1");
}

TEST(PropertyTableTest, AnEntryWithAnInvalidIdIsRefused) {
  KindsProbe probe;
  // A new object already has a generated id, so it is noted before the load to show that a refusal
  // leaves it in place.
  const std::string before = probe.id().str();
  TrevalonCache cache("/p", StorageMode::Separated);
  TrevalonMessages messages;
  TrevalonJson entry(parseJson(R"({"type": "KindsProbe", "id": "../escape", "attributes": {}})"));
  // An invalid id refuses the whole entry, unlike an entry of the wrong JSON type, which loads as
  // Ok with nothing read.
  EXPECT_EQ(probe.load(cache, entry, messages, nullptr), MessageCode::InvalidId);
  EXPECT_EQ(probe.id().str(), before);
}

TEST(PropertyTableTest, DateTimesAndVersionsReadOnlyWhatTheirTextsSupply) {
  LoadResult r;
  loadProbe(R"("Version": "1.2", "Created": "2021-03-04")", r);
  ASSERT_EQ(r.code, MessageCode::Ok);
  // The two-part "1.2" is no error but is not taken as a version either: the major number reads -1
  // while the text is the library's own 14.159.1.
  EXPECT_EQ(r.probe.version.getMajor(), -1);
  EXPECT_EQ(r.probe.version.getText(), "14.159.1");
  // A date without a time leaves second, minute and hour at -1, which tells "not given" from
  // midnight, where they would be 0.
  EXPECT_EQ(r.probe.created, TrevalonDateTime(-1, -1, -1, 4, 3, 2021));
}

TEST(PropertyTableTest, LoadModeOneLeavesObjectsPartiallyLoaded) {
  KindsProbe probe;
  TrevalonCache cache("/p", StorageMode::Separated);
  TrevalonMessages messages;
  LoadOptions options;
  // The mode decides the final state even when nothing fails: the same entry loaded without it
  // ends as Loaded.
  options.loadMode = LoadMode::Partly;
  ASSERT_EQ(probe.load(cache, entryWith(""), messages, &options), MessageCode::Ok);
  EXPECT_EQ(probe.state(), PartiallyLoaded);
}

TEST(PropertyTableTest, ExternalDataIsReadFromTheAttributes) {
  LoadResult r;
  loadProbe(R"("ExternalData": {"app": {"k": "v", "n": 5}})", r);
  ASSERT_EQ(r.code, MessageCode::Ok);
  EXPECT_EQ(r.probe.externalData().at("app").at("k"), "v");
  // External data is held as text under application and key, so the number 5 comes back as "5".
  EXPECT_EQ(r.probe.externalData().at("app").at("n"), "5");
}

TEST(PropertyTableTest, FileObjectsReadTheirPersistenceExactly) {
  // Only the exact spelling "Transient" gives 1. A lower-case "transient" is not an error but
  // falls to 0, the same value as "Persistent", whereas SolveStateType accepts its names in
  // another case.
  for (auto [text, expected] : {std::pair{"Transient", 1}, {"transient", 0}, {"Persistent", 0}}) {
    TrevalonUniqueFileObject file;
    TrevalonCache cache("/p", StorageMode::Separated);
    TrevalonMessages messages;
    // File objects keep their properties under "datafileattributes" instead of "attributes".
    TrevalonJson entry(parseJson(
        std::string(R"({"type": "X", "id": "f1", "datafileattributes": {"Persistence": ")") + text + "\"}}"));
    ASSERT_EQ(file.load(cache, entry, messages, nullptr), MessageCode::Ok);
    EXPECT_EQ(file.getPersistence().value(), expected) << text;
  }
}

TEST(PropertyTableTest, CompareIgnoresNameDifferencesNaNsAndDateTimes) {
  KindsProbe a;
  // A copy shares the id. Two separately built probes would differ by their ids and hide what this
  // test is about.
  KindsProbe b(a);
  b.name = "other name";
  b.created.year = 1999;
  // Plain == would call two NaNs different, so the comparison has to treat a pair of them as
  // equal.
  a.value = std::nan("");
  b.value = std::nan("");
  EXPECT_TRUE(a.equals(b, false, false));
  // Zero and negative zero differ in their bits but are equal as numbers, so reals must be
  // compared by value, not by memory.
  b.ratio = -0.0f;
  EXPECT_TRUE(a.equals(b, false, false));
  // Shows that only the name is exempt: another string member with a different text does make the
  // objects unequal.
  b.description = "differs";
  EXPECT_FALSE(a.equals(b, false, false));
}

TEST(PropertyTableTest, CompareSkipsVersionsOnlyWhenAsked) {
  KindsProbe a;
  KindsProbe b(a);
  b.version = TrevalonVersion(1, 0, 0);
  // The second argument asks for versions to be left out. The copies differ in nothing else, so
  // switching it flips the answer.
  EXPECT_FALSE(a.equals(b, false, false));
  EXPECT_TRUE(a.equals(b, true, false));
}

TEST(PropertyTableTest, CompareTellsIdsApartAndObjectsOfOtherClasses) {
  KindsProbe a;
  KindsProbe b;
  EXPECT_FALSE(a.equals(b, false, false));  // fresh ids differ
  TrevalonUniqueObject plain;
  EXPECT_FALSE(a.equals(plain, false, false));
  EXPECT_FALSE(plain.equals(a, false, false));
}

TEST(PropertyTableTest, PropertyNamesListOwnKeysFirstLowerCased) {
  KindsProbe probe;
  std::vector<std::string> names = probe.propertyNames();
  // One name for each record before endProperty().
  ASSERT_EQ(names.size(), 16u);  // the inherited "Id" is left out
  EXPECT_EQ(names[0], "name");
  EXPECT_EQ(names[1], "description ");
  EXPECT_EQ(names.back(), "created");
  EXPECT_TRUE(TrevalonUniqueObject().propertyNames().size() == 1u);
}

// A class with a member of every plain kind, each record with a default equal to the member's
// first value.
class DefaultsProbe : public TrevalonUniqueObject {
 public:
  DefaultsProbe() : TrevalonUniqueObject("DefaultsProbe") {}
  std::shared_ptr<TrevalonObject> clone() const override { return std::make_shared<DefaultsProbe>(*this); }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  static PropertyTableEntry staticPropertyTable() {
    // The second argument is the default as text, which a save compares with the member for the
    // kinds that leave defaults out. Each must describe the initial value of its member below, or
    // the first list expected from savedNames() no longer holds.
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&DefaultsProbe::text>("Text", "d"),
        makeProperty<&DefaultsProbe::solveState>("State", "Undefined"),
        makeProperty<&DefaultsProbe::flag>("Flag", "true"),
        makeProperty<&DefaultsProbe::int8>("Int8", "-8"),
        makeProperty<&DefaultsProbe::uint8>("UInt8", "8"),
        makeProperty<&DefaultsProbe::int16>("Int16", "-16"),
        makeProperty<&DefaultsProbe::uint16>("UInt16", "16"),
        makeProperty<&DefaultsProbe::int32>("Int32", "-32"),
        makeProperty<&DefaultsProbe::uint32>("UInt32", "32"),
        makeProperty<&DefaultsProbe::int64>("Int64", "-64"),
        makeProperty<&DefaultsProbe::uint64>("UInt64", "64"),
        makeProperty<&DefaultsProbe::ratio>("Float", "0.5"),
        makeProperty<&DefaultsProbe::value>("Double", ""),  // NaN
        makeProperty<&DefaultsProbe::extra>("Json", "null"),
        makeProperty<&DefaultsProbe::reference>("Reference", "TrevalonUniqueId::Undefined()"),
        makeProperty<&DefaultsProbe::version>("Version", "14.159.1"),
        makeProperty<&DefaultsProbe::created>("Created", "2021-03-04T05:06:07Z"),
        endProperty(),
    };
    return {table, &TrevalonUniqueObject::staticPropertyTable};
  }

  // These initial values mirror the default texts in the table, so change both together. For
  // example, created takes second 7 up to year 2021 and matches "2021-03-04T05:06:07Z".
  std::string text = "d";
  SolveStateType solveState;
  bool flag = true;
  int8_t int8 = -8;
  uint8_t uint8 = 8;
  int16_t int16 = -16;
  uint16_t uint16 = 16;
  int32_t int32 = -32;
  uint32_t uint32 = 32;
  int64_t int64 = -64;
  uint64_t uint64 = 64;
  float ratio = 0.5f;
  double value = std::nan("");
  TrevalonJson extra;
  TrevalonUniqueId reference = TrevalonUniqueId::Undefined();
  TrevalonVersion version = TrevalonVersion::current();
  TrevalonDateTime created{7, 6, 5, 4, 3, 2021};
};

// The names of the attributes a save writes, in order.
class NameRecorder : public ITrevalonSerializer {
 public:
  const std::string& folder() const override { return folder_; }
  int32_t storageMode() const override { return 0; }
  int32_t saveProperties(TrevalonObject& object, const PropertyTableEntry& tableEntry,
                         TrevalonMessages& messages, int32_t level, int32_t flags,
                         const SaveOptions* options) override {
    // The call names the namespace because the member function of the same name would otherwise
    // hide the free one. The free function walks the table and calls back into the write methods
    // below, which is how the names arrive in order.
    return TrevalonDataModel::saveProperties(object, *this, tableEntry, messages, level, flags, options);
  }
  bool isSameFolder(const std::string& a, const std::string& b) const override { return isSameFile(a, b); }
  // Like its siblings it drops the value and keeps the key, because whether a record is written at
  // all is what the tests ask.
  void writeString(const std::string&, const std::string& name, const std::string&) override { add(name); }
  void writeEnum(const std::string&, const std::string& name, const TrevalonEnum&) override { add(name); }
  void writeBool(const std::string&, const std::string& name, bool) override { add(name); }
  void writeInt64(const std::string&, const std::string& name, int64_t) override { add(name); }
  void writeUInt64(const std::string&, const std::string& name, uint64_t) override { add(name); }
  void writeDouble(const std::string&, const std::string& name, double) override { add(name); }
  void writeFloat(const std::string&, const std::string& name, float) override { add(name); }
  void writeJson(const std::string&, const std::string& name, const TrevalonJson&) override { add(name); }
  std::vector<std::string> names;

 private:
  void add(const std::string& name) {
    // Left out so that the lists hold only the records DefaultsProbe declares itself.
    if (name != "ExternalData") names.push_back(name);
  }
  // A member, because folder() returns a reference that must stay valid after the call.
  std::string folder_ = "/p";
};

// Uses a new recorder each time, so two saves of one probe give two separate lists.
std::vector<std::string> savedNames(DefaultsProbe& probe) {
  NameRecorder recorder;
  TrevalonMessages messages;
  EXPECT_EQ(saveProperties(probe, recorder, probe.propertyTable(), messages, 0, 0, nullptr), MessageCode::Ok);
  return recorder.names;
}

TEST(PropertyTableTest, SavesLeaveOutDefaultsOnlyOfTheKindsThatSkipThem) {
  DefaultsProbe probe;
  // Everything is at its default here. Strings, 8-bit integers, uint16_t, JSON, versions and
  // date-times are written all the same; the others are left out. The 16-bit kinds part ways:
  // Int16 is skipped and UInt16 is not.
  EXPECT_EQ(savedNames(probe),
            (std::vector<std::string>{"Text", "Int8", "UInt8", "UInt16", "Json", "Version", "Created"}));
  // Off their defaults, every member is written.
  probe.solveState = SolveStateType(SolveStateType::Warp);
  probe.flag = false;
  // Differs from the default -16 only in sign, as int64 does below, so a comparison that lost the
  // sign would wrongly skip it.
  probe.int16 = 16;
  probe.int32 = 0;
  probe.uint32 = 0;
  probe.int64 = 64;
  probe.uint64 = 65;
  probe.ratio = 0.25f;
  // The default is NaN, so zero counts as a real value and must be written.
  probe.value = 0;
  probe.reference.assign("ref-1");
  EXPECT_EQ(savedNames(probe),
            (std::vector<std::string>{"Text", "State", "Flag", "Int8", "UInt8", "Int16", "UInt16", "Int32",
                                      "UInt32", "Int64", "UInt64", "Float", "Double", "Json", "Reference",
                                      "Version", "Created"}));
}

TEST(PropertyTableTest, SmallIntegersReadOnlyValuesOfTheirRange) {
  struct Case {
    const char* attributes;
    int32_t code;
  };
  // The first case holds the largest uint8_t and the smallest int16_t. The refused ones lie just
  // outside: 256 and -1 for UInt8, 32768 and -32769 for Int16, and 2.5 for its fraction.
  const Case cases[] = {
      {R"("UInt8": 255, "Int16": -32768)", MessageCode::Ok},
      {R"("UInt8": 256)", MessageCode::JsonValueOutOfRange},
      {R"("UInt8": -1)", MessageCode::JsonValueOutOfRange},
      {R"("Int16": 32768)", MessageCode::JsonValueOutOfRange},
      {R"("Int16": -32769)", MessageCode::JsonValueOutOfRange},
      {R"("Int16": 2.5)", MessageCode::JsonValueOutOfRange},
  };
  for (const Case& c : cases) {
    DefaultsProbe probe;
    TrevalonCache cache("/p", 0);
    TrevalonMessages messages;
    EXPECT_EQ(probe.load(cache, entryWith(c.attributes), messages, nullptr), c.code) << c.attributes;
    if (c.code == MessageCode::Ok) {
      EXPECT_EQ(probe.uint8, 255);
      EXPECT_EQ(probe.int16, -32768);
    } else {
      // A refused value must not be stored in part: 256 cut to eight bits would leave 0 here
      // instead of the initial 8.
      EXPECT_EQ(probe.uint8, 8) << c.attributes;
      EXPECT_EQ(probe.int16, -16) << c.attributes;
    }
  }
}

TEST(PropertyTableTest, CompareTellsApartAChangeInAnyMemberButTheDateTimes) {
  struct Case {
    const char* member;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(DefaultsProbe&);
  };
  // Changes in the high bytes, so that a member compared as a narrower type would pass them.
  const Case cases[] = {
      {"Text", [](DefaultsProbe& p) { p.text = "e"; }},
      {"State", [](DefaultsProbe& p) { p.solveState = SolveStateType(SolveStateType::Warp); }},
      {"Flag", [](DefaultsProbe& p) { p.flag = false; }},
      {"Int8", [](DefaultsProbe& p) { p.int8 = 8; }},
      {"UInt8", [](DefaultsProbe& p) { p.uint8 = 9; }},
      {"Int16", [](DefaultsProbe& p) { p.int16 = -16 + 256; }},
      {"UInt16", [](DefaultsProbe& p) { p.uint16 = 16 + 256; }},
      {"Int32", [](DefaultsProbe& p) { p.int32 = -32 + 65536; }},
      {"UInt32", [](DefaultsProbe& p) { p.uint32 = 32 + 65536; }},
      {"Int64", [](DefaultsProbe& p) { p.int64 = -64 + (int64_t{1} << 32); }},
      {"UInt64", [](DefaultsProbe& p) { p.uint64 = 64 + (uint64_t{1} << 32); }},
      {"Float", [](DefaultsProbe& p) { p.ratio = 0.75f; }},
      {"Double", [](DefaultsProbe& p) { p.value = 1.0; }},
      {"Json", [](DefaultsProbe& p) { p.extra = TrevalonJson(Json::Value(1)); }},
      {"Reference", [](DefaultsProbe& p) { p.reference.assign("ref-1"); }},
      {"Version", [](DefaultsProbe& p) { p.version = TrevalonVersion(1, 0, 0); }},
  };
  for (const Case& c : cases) {
    DefaultsProbe a;
    DefaultsProbe b(a);
    // Makes sure the copies start out equal, NaN member included, so that the inequality below can
    // only come from the one change.
    ASSERT_TRUE(a.equals(b, false, false));
    // For Int16, -16 is FFF0 in hexadecimal and -16 + 256 = 240 is 00F0. The low bytes agree, so a
    // comparison of eight bits would miss the change.
    c.change(b);
    EXPECT_FALSE(a.equals(b, false, false)) << c.member;
  }
  DefaultsProbe a;
  DefaultsProbe b(a);
  b.created.year = 1999;
  EXPECT_TRUE(a.equals(b, false, false));
}

TEST(PropertyTableTest, RecordsOfKindsThisVersionDoesNotKnowArePassedOver) {
  struct Future : TrevalonUniqueObject {
    PropertyTableEntry propertyTable() const override {
      // Static for the same reason as the other tables: the returned entry only points to it. The
      // record has a kind number cast from 30 and null pointers in place of a member, so loading
      // and comparing must skip it without following them.
      static const PropertyDescriptor table[] = {
          PropertyDescriptor{"Odd", "Odd", "Odd", nullptr, static_cast<PropertyKind>(30), MemberType::None, 0,
                             nullptr},
          endProperty(),
      };
      return {table, &TrevalonUniqueObject::staticPropertyTable};
    }
  };
  Future future;
  TrevalonCache cache("/p", StorageMode::Separated);
  TrevalonMessages messages;
  // The entry does hold a value for "Odd", so the record is passed over because of its kind and
  // not for want of data.
  EXPECT_EQ(future.load(cache, entryWith(R"("Odd": 1)"), messages, nullptr), MessageCode::Ok);
  // Compares with a copy, which has the same id, so the unknown record is the only thing that
  // could upset the result.
  EXPECT_TRUE(future.equals(Future(future), false, false));
}

}  // namespace
}  // namespace TrevalonDataModel
