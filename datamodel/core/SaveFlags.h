// The save flags that every object save receives and hands on: what kind of save runs and whether
// the object is saved as a member of another. Plain int32 constants: the saves take the flags as an
// int and combine them bitwise.
#pragma once

#include <cstdint>

namespace TrevalonDataModel {

namespace SaveFlags {
// Into the separated folder the objects were stored in: only changed objects write their entries.
inline constexpr int32_t SameFolder = 0;
// Or-ed in for the save of a member, and kept at every deeper level.
inline constexpr int32_t Member = 1;
// Into the same folder, only new objects: the links made since the last save are marked added.
inline constexpr int32_t Incremental = 2;
// Every object is written: the target is another folder or a single file.
inline constexpr int32_t Full = 4;
// The bits that say which kind of save runs (Member masked out).
inline constexpr int32_t Kind = Full | Incremental;
}  // namespace SaveFlags

}  // namespace TrevalonDataModel
