// A root class for the loading tests (the project classes do not exist yet): a name, a version, a
// list of application data, one idealisation pointer, a value array and a list of idealisations.
#pragma once

#include <memory>
#include <string>

#include "datamodel/core/TrevalonUniqueObject.h"
#include "datamodel/core/TrevalonVersion.h"
#include "datamodel/persistence/TrevalonArray.h"
#include "datamodel/persistence/TrevalonObjectsArray.h"
#include "datamodel/persistence/TrevalonPtr.h"
#include "datamodel/schema/common/ApplicationData.h"
#include "datamodel/schema/geometry/GeometryIdealizationBase.h"

namespace TrevalonDataModel {

class LoadProject : public TrevalonUniqueObject {
 public:
  LoadProject() : TrevalonUniqueObject("LoadProject") {}
  std::string typeName() const override {
    return derivedTypeName().empty() ? std::string("LoadProject") : derivedTypeName();
  }
  std::shared_ptr<TrevalonObject> clone() const override { return std::make_shared<LoadProject>(*this); }
  TrevalonObject* propertyBase() override { return this; }
  PropertyTableEntry propertyTable() const override { return staticPropertyTable(); }
  static PropertyTableEntry staticPropertyTable() {
    static constexpr PropertyDescriptor table[] = {
        makeProperty<&LoadProject::mName>("Name"),
        makeProperty<&LoadProject::mVersion>("Version"),
        makeProperty<&LoadProject::mApplications>("Applications"),
        makeProperty<&LoadProject::mIdealization>("Idealization"),
        makeProperty<&LoadProject::mValues>("Values"),
        makeProperty<&LoadProject::mShapes>("Shapes"),
        endProperty(),
    };
    return {table, &TrevalonUniqueObject::staticPropertyTable};
  }

  std::string mName;
  TrevalonVersion mVersion;
  TrevalonObjectsArray<ApplicationData> mApplications;
  TrevalonPtr<GeometryIdealizationBase> mIdealization;
  TrevalonArray<double> mValues;
  TrevalonObjectsArray<GeometryIdealizationBase> mShapes;
};

}  // namespace TrevalonDataModel
