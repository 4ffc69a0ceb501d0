// The container templates on their own: value arrays' JSON reading and text form, equality with
// NaN, enumeration names this version does not know; pointer replacement; refusals of partly loaded
// containers.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/core/LoadOptions.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/StorageMode.h"
#include "datamodel/core/TrevalonMessages.h"
#include "datamodel/persistence/TrevalonArray.h"
#include "datamodel/persistence/TrevalonCache.h"
#include "datamodel/schema/studies/SolveStateType.h"
#include "tests/datamodel/LoadingTestClasses.h"

using namespace TrevalonDataModel;

namespace {

// A malformed text fails the calling test through the EXPECT but does not stop it, so the test
// goes on with whatever the reader left in the value. The message shows the text itself, not the
// reader's errors.
TrevalonJson parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return TrevalonJson(value);
}

// Gives each load its own cache and message list, so nothing carries over from one array to the
// next. The messages are dropped: the tests judge a load by the returned code and by what the
// array then holds.
template <typename T>
int32_t loadArray(TrevalonArray<T>& array, const std::string& text, const LoadOptions* options = nullptr) {
  TrevalonCache cache("/p", StorageMode::SingleFile);
  TrevalonMessages messages;
  return array.load(cache, parse(text), messages, options);
}

}  // namespace

// The level sets the indentation of the text form: at level 0 the elements stand three tabs deep
// and the closing bracket two, at level 1 four and three. An array without elements is "[]" at
// whatever level, as the case with level 5 shows.
TEST(ValueArrayTest, ReadsAndWritesEachValueType) {
  struct Case {
    const char* json;
    int level;
    std::string text;
  };
  // Reals: null and empty containers are NaN (written as null); bools and numbers convert.
  const Case floats[] = {
      {"[null, [], 1, true, 2.5]", 0,
       "[\n\t\t\tnull,\n\t\t\tnull,\n\t\t\t1.0,\n\t\t\t1.0,\n\t\t\t2.5\n\t\t]"},
      {"[0.1]", 1, "[\n\t\t\t\t0.100000001\n\t\t\t]"},
      {"[]", 5, "[]"},
      {"7", 0, "[]"},
  };
  // The last case loads a plain number where an array is expected: the code is still Ok, the array
  // stays empty, and its state is Loaded like that of the others.
  for (const Case& c : floats) {
    TrevalonArray<float> array;
    ASSERT_EQ(loadArray(array, c.json), MessageCode::Ok) << c.json;
    EXPECT_EQ(array.toText(c.level), c.text) << c.json;
    EXPECT_EQ(array.state(), Loaded);
  }
  // The same 0.1 is written with 9 significant digits from a float and 17 from a double, enough
  // for each type to read back the identical value. A whole number gets ".0", but a text with an
  // exponent, such as 1e+20, does not.
  const Case doubles[] = {
      {"[1.5, 2]", 0, "[\n\t\t\t1.5,\n\t\t\t2.0\n\t\t]"},
      {"[0.1, 1e20, {}]", 0, "[\n\t\t\t0.10000000000000001,\n\t\t\t1e+20,\n\t\t\tnull\n\t\t]"},
  };
  for (const Case& c : doubles) {
    TrevalonArray<double> array;
    ASSERT_EQ(loadArray(array, c.json), MessageCode::Ok) << c.json;
    EXPECT_EQ(array.toText(c.level), c.text) << c.json;
  }
  TrevalonArray<bool> bools;
  ASSERT_EQ(loadArray(bools, "[true, 0]"), MessageCode::Ok);
  EXPECT_EQ(bools.toText(0), "[\n\t\t\ttrue,\n\t\t\tfalse\n\t\t]");
  // The magnitude is 2^53 + 1, which a double cannot hold: a reading or writing step that went
  // through double would give ...992 instead of ...993.
  TrevalonArray<int64_t> integers;
  ASSERT_EQ(loadArray(integers, "[-9007199254740993, 4]"), MessageCode::Ok);
  EXPECT_EQ(integers.toText(0), "[\n\t\t\t-9007199254740993,\n\t\t\t4\n\t\t]");
  // The raw string holds JSON escapes, so the loaded texts contain a real quote and a real tab.
  // The text form has to escape both again, or it would not be valid JSON.
  TrevalonArray<std::string> texts;
  ASSERT_EQ(loadArray(texts, R"(["a\"b", "tab\there"])"), MessageCode::Ok);
  EXPECT_EQ(texts.toText(0), "[\n\t\t\t\"a\\\"b\",\n\t\t\t\"tab\\there\"\n\t\t]");
  TrevalonArray<TrevalonUniqueId> ids;
  ASSERT_EQ(loadArray(ids, R"(["Id-1", "not an id"])"), MessageCode::Ok);
  EXPECT_EQ(ids.at(0).str(), "Id-1");
  EXPECT_NE(ids.at(1).str(), "not an id");  // a fresh id instead
  EXPECT_FALSE(ids.at(1).str().empty());
}

// A load stops at the first element it cannot convert. The elements before it stay in the array,
// those after it are not read, and the state remains New, so a caller must go by the code and not
// by the size.
TEST(ValueArrayTest, RefusedElementsKeepTheValuesBeforeThem) {
  struct Case {
    const char* json;
    int32_t code;
    size_t kept;
  };
  // In both cases the 1 is kept and the 3 is never reached. An array with content, [2], is refused
  // as a real, whereas the empty containers of the test above become NaN.
  const Case cases[] = {
      {R"([1, "text", 3])", MessageCode::JsonValueNotConvertibleToReal, 1},
      {"[1, [2], 3]", MessageCode::JsonValueNotConvertibleToReal, 1},
  };
  for (const Case& c : cases) {
    TrevalonArray<double> array;
    EXPECT_EQ(loadArray(array, c.json), c.code) << c.json;
    EXPECT_EQ(array.size(), c.kept) << c.json;
    EXPECT_EQ(array.state(), New) << c.json;
  }
  // Conversions jsoncpp refuses are reported instead of thrown.
  TrevalonArray<int64_t> integers;
  EXPECT_EQ(loadArray(integers, R"([1, "x"])"), MessageCode::JsonSyntax);
  EXPECT_EQ(integers.size(), 1u);
  TrevalonArray<std::string> texts;
  EXPECT_EQ(loadArray(texts, R"(["a", {"b": 1}])"), MessageCode::JsonSyntax);
  TrevalonArray<bool> bools;
  EXPECT_EQ(loadArray(bools, R"(["yes"])"), MessageCode::JsonSyntax);
}

// Two comparisons with different purposes: equals counts two NaN elements as the same, while
// equalValues follows the floating-point rule that NaN differs from itself.
TEST(ValueArrayTest, EqualityTreatsNaNAsEqualButEqualValuesDoesNot) {
  TrevalonArray<float> a;
  TrevalonArray<float> b;
  a.add(std::nanf(""));
  b.add(std::nanf(""));
  EXPECT_TRUE(a.equals(b, false, false));
  EXPECT_FALSE(a.equalValues(b));
  TrevalonArray<double> zero;
  TrevalonArray<double> negativeZero;
  // Zero and negative zero differ in their sign bit yet must be equal, so equals cannot be
  // replaced by a comparison of the raw bytes.
  zero.add(0.0);
  negativeZero.add(-0.0);
  EXPECT_TRUE(zero.equals(negativeZero, false, false));
  negativeZero.add(1.0);
  EXPECT_FALSE(zero.equals(negativeZero, false, false));
  // Another container class is simply unequal.
  EXPECT_FALSE(a.equals(zero, false, false));
}

TEST(ValueArrayTest, UnknownEnumerationNamesRoundTrip) {
  TrevalonArray<SolveStateType> states;
  ASSERT_EQ(loadArray(states, R"(["Fill", "HyperFill"])"), MessageCode::Ok);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states.at(0).value(), SolveStateType::Fill);
  // A name the enumeration does not list gets a value above the highest known one, so it cannot be
  // mistaken for a listed state, and the name is still there for the text form to write.
  EXPECT_GT(states.at(1).value(), SolveStateType().highestValue());
  EXPECT_EQ(states.toText(0), "[\n\t\t\t\"Fill\",\n\t\t\t\"HyperFill\"\n\t\t]");
  // Loading the same unknown name a second time must give an equal element, or two loads of one
  // project would seem to differ.
  TrevalonArray<SolveStateType> again;
  ASSERT_EQ(loadArray(again, R"(["Fill", "HyperFill"])"), MessageCode::Ok);
  EXPECT_TRUE(again.equals(states, false, false));
}

TEST(ValueArrayTest, MutatorsMarkTheArrayModified) {
  TrevalonArray<int64_t> array;
  ASSERT_EQ(loadArray(array, "[1, 2, 3]"), MessageCode::Ok);
  // The returned number is the index of the new element: the fourth one lands at 3. A refused add
  // returns -1 in the object arrays tested below.
  EXPECT_EQ(array.add(4), 3);
  EXPECT_EQ(array.state(), Modified);
  // Keeps the first two elements, 1 and 2. The swap then hands them to the other array and the
  // move assignment brings them back, each time leaving the giving side empty.
  array.truncate(2);
  EXPECT_EQ(array.size(), 2u);
  TrevalonArray<int64_t> other;
  array.swap(other);
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(other.size(), 2u);
  array = std::move(other);
  EXPECT_EQ(array.size(), 2u);
  EXPECT_TRUE(other.empty());
  // With two elements the valid indices are 0 and 1. An index equal to the size is already
  // refused, by an exception and not by undefined behaviour.
  EXPECT_THROW(array.at(2), std::out_of_range);
}

// Follows one pointer through a load and two replacements. The replaced pointee has to stay the
// object that was there at the load, because the ones set in between were never the saved one.
TEST(ObjectPointerTest, SetKeepsTheFirstSavedPointeeAsTheReplacedOne) {
  TrevalonPtr<GeometryIdealizationBase> pointer;
  auto a = std::make_shared<GeometryIdealizationBase>();
  auto b = std::make_shared<GeometryIdealizationBase>();
  auto c = std::make_shared<GeometryIdealizationBase>();
  // A pointer as a load leaves it: A is the saved pointee.
  TrevalonCache cache("/p", StorageMode::SingleFile);
  cache.setObjectJson("owner", Json::Value(Json::objectValue));
  ASSERT_TRUE(pointer.set(a));
  TrevalonMessages messages;
  Json::Value owner;
  owner["relationships"] = Json::Value(Json::objectValue);
  cache.setObjectJson("owner", owner);
  // The descriptor is taken by position: index 3 of the LoadProject table is the idealization
  // pointer, and index 2, used further down, the applications array. A change in the order of that
  // table has to be followed here.
  PropertyDescriptor record = LoadProject::staticPropertyTable().table[3];
  // The owner's relationships are empty, so the load brings no new object: it keeps A, which was
  // set before, and records it as the saved pointee.
  ASSERT_EQ(pointer.loadRelationships(cache, record, "owner", messages, nullptr), MessageCode::Ok);
  ASSERT_EQ(pointer.savedPointee(), a);

  // The first change after the load moves A from saved to replaced, so the saved pointee is null
  // from here on.
  ASSERT_TRUE(pointer.set(b));
  EXPECT_EQ(pointer.replacedPointee(), a);
  EXPECT_EQ(pointer.savedPointee(), nullptr);
  // B is now replaced in turn but leaves no trace. Recording it would overwrite A and lose the
  // object that was there at the load.
  ASSERT_TRUE(pointer.set(c));
  EXPECT_EQ(pointer.replacedPointee(), a);
  EXPECT_EQ(pointer.get(), c.get());
  EXPECT_EQ(pointer.state(), Modified);
  // A clone of the held object is refused; an empty pointer clears.
  EXPECT_FALSE(pointer.set(*c));
  EXPECT_TRUE(pointer.set(std::shared_ptr<GeometryIdealizationBase>()));
  EXPECT_FALSE(pointer.isSet());
  TrevalonPtr<GeometryIdealizationBase> empty;
  // Equality looks at what is held now: a pointer that was loaded, set twice and cleared equals
  // one that was never set.
  EXPECT_TRUE(pointer.equals(empty, false, false));
}

// A load in Partly mode records the ids of the linked objects without attaching the objects. Until
// they are loaded, the containers turn down changes, since they do not hold all that they stand
// for.
TEST(ContainerTest, PartlyLoadedContainersRefuseChanges) {
  TrevalonCache cache("/p", StorageMode::SingleFile);
  Json::Value owner;
  // Appending to the still null member makes it an array, as an array relationship needs. The
  // pointer relationship below has a single object as its data instead.
  owner["relationships"]["applications"]["data"].append(Json::Value(Json::objectValue));
  owner["relationships"]["applications"]["data"][0u]["type"] = "ApplicationData";
  owner["relationships"]["applications"]["data"][0u]["id"] = "app-1";
  owner["relationships"]["idealization"]["data"]["type"] = "GeometryIdealizationBase";
  owner["relationships"]["idealization"]["data"]["id"] = "ideal-1";
  cache.setObjectJson("owner", owner);
  Json::Value app;
  app["type"] = "ApplicationData";
  app["id"] = "app-1";
  // Both linked entries are in the cache, so a missing entry cannot be the reason that the
  // containers stay unloaded: the load mode alone is.
  cache.setObjectJson("app-1", app);
  Json::Value ideal;
  ideal["type"] = "GeometryIdealizationBase";
  ideal["id"] = "ideal-1";
  cache.setObjectJson("ideal-1", ideal);

  LoadOptions options;
  options.loadMode = LoadMode::Partly;
  TrevalonMessages messages;
  TrevalonObjectsArray<ApplicationData> array;
  ASSERT_EQ(array.loadRelationships(cache, LoadProject::staticPropertyTable().table[2], "owner", messages,
                                    &options),
            MessageCode::Ok);
  EXPECT_EQ(array.state(), PartiallyLoaded);
  // The array counts only the elements it holds. The linked application shows up in unloadedIds,
  // so an empty array does not mean that there are no links.
  EXPECT_TRUE(array.empty());
  ASSERT_EQ(array.unloadedIds().size(), 1u);
  EXPECT_EQ(array.unloadedIds()[0].str(), "app-1");
  EXPECT_EQ(array.add(std::make_shared<ApplicationData>()), -1);
  EXPECT_FALSE(array.removeAt(0, FileCleanupOptions{}));

  TrevalonPtr<GeometryIdealizationBase> pointer;
  ASSERT_EQ(pointer.loadRelationships(cache, LoadProject::staticPropertyTable().table[3], "owner", messages,
                                      &options),
            MessageCode::Ok);
  EXPECT_EQ(pointer.state(), PartiallyLoaded);
  // The id of the pointee is known although isSet is false. Code that needs to know whether there
  // is a link has to look at the id or the state.
  EXPECT_EQ(pointer.pointeeId().str(), "ideal-1");
  EXPECT_FALSE(pointer.isSet());
  EXPECT_FALSE(pointer.set(std::make_shared<GeometryIdealizationBase>()));
}

TEST(ContainerTest, ArraysOfDifferentElementTypesAreUnequal) {
  TrevalonObjectsArray<ApplicationData> applications;
  TrevalonObjectsArray<ApplicationDataItem> items;
  // Both arrays are empty, so it is the element type alone that makes them unequal. Two empty
  // arrays of the same type are equal, as the next line shows.
  EXPECT_FALSE(applications.equals(items, false, false));
  EXPECT_TRUE(applications.equals(TrevalonObjectsArray<ApplicationData>(), false, false));
  auto element = std::make_shared<ApplicationData>();
  EXPECT_EQ(applications.add(element), 0);
  // The same object cannot be in the array twice: the second add returns -1 and leaves the list of
  // added elements at one.
  EXPECT_EQ(applications.add(element), -1);
  EXPECT_EQ(applications.addedElements().size(), 1u);
  ASSERT_TRUE(applications.removeAt(0, FileCleanupOptions{}));
  // The removed element goes into a queue of removals, together with its cleanup options, instead
  // of just being forgotten.
  EXPECT_EQ(applications.removals().size(), 1u);
  EXPECT_TRUE(applications.empty());
}

// Several removals at once leave the array, its removal queue and its id index as the same
// removeAt calls, last to first, would; a list out of order or out of range changes nothing.
TEST(ContainerTest, RemovingSeveralElementsAtOnceIsRemoveAtOfEachLastToFirst) {
  struct Case {
    const char* name;
    std::vector<uint64_t> indices;
    std::vector<std::string> left;  // empty with removed 0: nothing changed
    size_t removed;
  };
  // Going from last to first keeps the remaining indices valid: in "some", taking out 4 and then 2
  // does not move element 0, and e-1 and e-3 are left. A list that rises or repeats an index
  // breaks this rule and is refused whole.
  const Case cases[] = {
      {"some", {4, 2, 0}, {"e-1", "e-3"}, 3},
      {"all", {4, 3, 2, 1, 0}, {}, 5},
      {"the last", {4}, {"e-0", "e-1", "e-2", "e-3"}, 1},
      {"ascending", {0, 2}, {}, 0},
      {"twice", {2, 2}, {}, 0},
      {"out of range", {5, 1}, {}, 0},
      {"none", {}, {}, 0},
  };
  for (const Case& c : cases) {
    TrevalonObjectsArray<ApplicationData> array;
    for (int i = 0; i < 5; ++i) {
      auto element = std::make_shared<ApplicationData>();
      // The id is set before the add, so that the array's id index counts the element under this
      // id and the later check by id means something.
      ASSERT_TRUE(element->setId("e-" + std::to_string(i)));
      ASSERT_EQ(array.add(element), i);
    }
    ASSERT_EQ(array.removeAtEach(c.indices, FileCleanupOptions{true, {}}), c.removed) << c.name;
    std::vector<std::string> left;
    for (size_t i = 0; i < array.size(); ++i) left.push_back(array.at(i)->id().str());
    // A refusal is all or nothing: in {5, 1} only the 5 is past the last index, 4, yet element 1
    // stays too and nothing is queued.
    if (c.removed == 0) {
      EXPECT_EQ(left.size(), 5u) << c.name;
      EXPECT_TRUE(array.removals().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(left, c.left) << c.name;
    ASSERT_EQ(array.removals().size(), c.indices.size()) << c.name;
    // The queue has the order of the given indices, so entry i belongs to index i of the list,
    // with the options that were passed for the whole call.
    for (size_t i = 0; i < c.indices.size(); ++i) {
      const std::string id = "e-" + std::to_string(c.indices[i]);
      EXPECT_EQ(array.removals()[i].element->id().str(), id) << c.name;
      EXPECT_TRUE(array.removals()[i].options.enabled) << c.name;
      // The id index no longer counts it: an element of that id is taken again.
      auto again = std::make_shared<ApplicationData>();
      ASSERT_TRUE(again->setId(id));
      EXPECT_GE(array.add(again), 0) << c.name << " " << id;
    }
  }
}
