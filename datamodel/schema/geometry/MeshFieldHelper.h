// The second base of MeshField: a class without data and without virtual operations, so that the
// mesh fields can be told apart from other file objects by a cast without changing their layout.
#pragma once

namespace TrevalonDataModel {

class MeshFieldHelper {};

}  // namespace TrevalonDataModel
