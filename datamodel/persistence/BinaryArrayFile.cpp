// Reading and writing binary array files and their text copies.
#include "datamodel/persistence/BinaryArrayFile.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <limits>
#include <new>
#include <string_view>

#include "datamodel/core/JsonText.h"
#include "datamodel/core/MessageCode.h"
#include "datamodel/core/PathHelpers.h"
#include "datamodel/persistence/FileHelpers.h"
#include "datamodel/persistence/ReplacingFile.h"

namespace TrevalonDataModel {

static_assert(std::endian::native == std::endian::little,
              "the array files hold the in-memory layout of a little-endian machine");

namespace {

constexpr size_t kIdLength = 36;
// The block in which ids and booleans are converted on their way to or from a file.
constexpr size_t kBlockBytes = size_t{256} << 10;

// An array file opened for reading, with its length.
class InputFile {
 public:
  InputFile(const std::string& path, const FileVersion* expected) {
    fd_ = openRegularFileForReading(path, &length_, expected);
  }
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  uint64_t length() const { return length_; }

  // Reads exactly size bytes; false when the file ends first (it shrank) or a read fails.
  bool read(void* data, uint64_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
      const size_t want = size > (1ULL << 30) ? (1ULL << 30) : static_cast<size_t>(size);
      ssize_t got = ::read(fd_, bytes, want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<uint64_t>(got);
    }
    return true;
  }

  bool close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
  uint64_t length_ = 0;
};

// Whether count more elements fit the vector's size type and bytes, all that the read holds in
// memory, the machine's memory. The file's length is all a reader has to go by, so a length that
// lies is refused here, before anything is allocated.
template <typename Vector>
bool canGrowBy(const Vector& out, uint64_t count, uint64_t bytes) {
  return count <= out.max_size() - out.size() && fitsInMemory(bytes);
}

// count x each + extra, or the largest value when that does not fit.
uint64_t bytesFor(uint64_t count, uint64_t each, uint64_t extra) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (each != 0 && count > (kMax - extra) / each) return kMax;
  return count * each + extra;
}

template <typename T>
int32_t readNumbers(const std::string& path, std::vector<T>& out, const FileVersion* expected) {
  if (path.empty()) return MessageCode::EmptyPath;
  InputFile file(path, expected);
  if (!file.isOpen()) return MessageCode::ReadingFile;
  const uint64_t length = file.length();
  if (length % sizeof(T) != 0) return MessageCode::ReadingFile;
  if (length == 0) return file.close() ? MessageCode::Ok : MessageCode::ReadingFile;
  const size_t before = out.size();
  if (!canGrowBy(out, length / sizeof(T), length)) return MessageCode::ReadingFile;
  const size_t count = static_cast<size_t>(length / sizeof(T));
  try {
    out.reserve(before + count);
  } catch (const std::bad_alloc&) {
    return MessageCode::ReadingFile;
  }
  // The vector zero-fills what it grows by; growing it a cache-sized piece at a time just before
  // the read fills that piece keeps the filling from costing a second pass over all of memory.
  constexpr size_t kPiece = (size_t{1} << 20) / sizeof(T);
  for (size_t done = 0; done < count;) {
    const size_t piece = count - done < kPiece ? count - done : kPiece;
    out.resize(before + done + piece);
    if (!file.read(out.data() + before + done, piece * sizeof(T))) {
      out.resize(before);
      return MessageCode::ReadingFile;
    }
    done += piece;
  }
  if (!file.close()) {
    out.resize(before);
    return MessageCode::ReadingFile;
  }
  return MessageCode::Ok;
}

// Replaces the file at path with the size bytes at data.
int32_t writeWhole(const std::string& path, const void* data, size_t size) {
  ReplacingFile file(path);
  if (!file.open() || !file.write(data, size) || !file.commit()) return MessageCode::WritingFile;
  return MessageCode::Ok;
}

template <typename T>
int32_t writeNumbers(const std::vector<T>& values, const std::string& path) {
  if (values.empty()) return MessageCode::NullObject;
  return writeWhole(path, values.data(), values.size() * sizeof(T));
}

void appendValueText(std::string& text, int32_t value) { text += std::to_string(value); }
void appendValueText(std::string& text, uint64_t value) { text += std::to_string(value); }
void appendValueText(std::string& text, float value) { text += floatToJsonText(value); }
void appendValueText(std::string& text, double value) { text += doubleToJsonText(value); }
void appendValueText(std::string& text, const TrevalonUniqueId& value) { text += value.str(); }
void appendValueText(std::string& text, bool value) { text += value ? '1' : '0'; }

template <typename Values>
int32_t writeTextCopy(const Values& values, const std::string& path, int64_t components) {
  if (values.empty() || components <= 0) {
    removeFile(path);
    return MessageCode::Ok;
  }
  ReplacingFile file(path);
  if (!file.open()) return MessageCode::WritingFile;
  const uint64_t group = static_cast<uint64_t>(components);
  const size_t count = values.size();
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (group == 1) {
      if (i > 0) text += ",\n";
      appendValueText(text, values[i]);
      if (i + 1 == count) text += '\n';
    } else {
      text += (i % group == 0) ? "(" : ", ";
      appendValueText(text, values[i]);
      if ((i + 1) % group == 0) text += (i + 1 < count) ? "),\n" : ")\n";
    }
    // Large arrays go out in blocks rather than as one text of several times their size.
    if (text.size() >= (1u << 20)) {
      if (!file.write(text)) return MessageCode::WritingFile;
      text.clear();
    }
  }
  if (!file.write(text) || !file.commit()) return MessageCode::WritingFile;
  return MessageCode::Ok;
}

}  // namespace

int32_t readBinaryArrayFile(const std::string& path, std::vector<int32_t>& out, const FileVersion* expected) {
  return readNumbers(path, out, expected);
}
int32_t readBinaryArrayFile(const std::string& path, std::vector<float>& out, const FileVersion* expected) {
  return readNumbers(path, out, expected);
}
int32_t readBinaryArrayFile(const std::string& path, std::vector<double>& out, const FileVersion* expected) {
  return readNumbers(path, out, expected);
}
int32_t readBinaryArrayFile(const std::string& path, std::vector<uint64_t>& out,
                            const FileVersion* expected) {
  return readNumbers(path, out, expected);
}

int32_t readBinaryArrayFile(const std::string& path, std::vector<TrevalonUniqueId>& out,
                            const FileVersion* expected) {
  if (path.empty()) return MessageCode::EmptyPath;
  InputFile file(path, expected);
  if (!file.isOpen()) return MessageCode::ReadingFile;
  const uint64_t length = file.length();
  if (length % kIdLength != 0) return MessageCode::ReadingFile;
  // Each id holds its text on the heap besides the bytes read.
  constexpr uint64_t kIdBytes = sizeof(TrevalonUniqueId) + 48;
  const uint64_t records = length / kIdLength;
  if (!canGrowBy(out, records, bytesFor(records, kIdBytes, length))) return MessageCode::ReadingFile;
  const size_t before = out.size();
  try {
    out.reserve(before + static_cast<size_t>(records));
    // The records come in a block at a time rather than as one copy of the whole file.
    std::string block;
    for (uint64_t left = length; left > 0;) {
      const size_t want = static_cast<size_t>(
          left < kBlockBytes / kIdLength * kIdLength ? left : kBlockBytes / kIdLength * kIdLength);
      block.resize(want);
      if (!file.read(block.data(), want)) {
        out.resize(before);
        return MessageCode::ReadingFile;
      }
      for (size_t offset = 0; offset < want; offset += kIdLength) {
        std::string_view record(block.data() + offset, kIdLength);
        // A fresh id per record, as every record is read into a new id (deterministic mode counts them).
        TrevalonUniqueId id;
        // assign accepts exactly the id characters, and a record is no longer than an id.
        if (!id.assign(record)) return MessageCode::InvalidId;
        out.push_back(std::move(id));
      }
      left -= want;
    }
  } catch (const std::bad_alloc&) {
    out.resize(before);
    return MessageCode::ReadingFile;
  }
  return file.close() ? MessageCode::Ok : MessageCode::ReadingFile;
}

int32_t readBinaryArrayFile(const std::string& path, std::vector<bool>& out, const FileVersion* expected) {
  if (path.empty()) return MessageCode::EmptyPath;
  InputFile file(path, expected);
  if (!file.isOpen()) return MessageCode::ReadingFile;
  const uint64_t length = file.length();
  if (length < 2) return MessageCode::UnknownObject;
  // The bytes read and the bits they become, eight to a byte.
  if (length > std::numeric_limits<uint64_t>::max() / 8 ||
      !canGrowBy(out, length * 8, bytesFor(length, 2, 0)))
    return MessageCode::ReadingFile;
  const size_t before = out.size();
  try {
    std::string bytes(static_cast<size_t>(length), '\0');
    if (!file.read(bytes.data(), length)) return MessageCode::ReadingFile;
    // A trailer outside 1 to 8 would claim bits the file does not hold (or none at all).
    const int trailer = static_cast<signed char>(bytes.back());
    if (trailer < 1 || trailer > 8) return MessageCode::ReadingFile;
    const uint64_t count = (length - 2) * 8 + static_cast<uint64_t>(trailer);
    out.reserve(before + static_cast<size_t>(count));
    for (uint64_t k = 0; k < count; ++k) {
      out.push_back(((static_cast<unsigned char>(bytes[k / 8]) >> (k % 8)) & 1u) != 0);
    }
  } catch (const std::bad_alloc&) {
    out.resize(before);
    return MessageCode::ReadingFile;
  }
  return file.close() ? MessageCode::Ok : MessageCode::ReadingFile;
}

int32_t writeBinaryArrayFile(const std::vector<int32_t>& values, const std::string& path) {
  return writeNumbers(values, path);
}
int32_t writeBinaryArrayFile(const std::vector<float>& values, const std::string& path) {
  return writeNumbers(values, path);
}
int32_t writeBinaryArrayFile(const std::vector<double>& values, const std::string& path) {
  return writeNumbers(values, path);
}
int32_t writeBinaryArrayFile(const std::vector<uint64_t>& values, const std::string& path) {
  return writeNumbers(values, path);
}

int32_t writeBinaryArrayFile(const std::vector<TrevalonUniqueId>& values, const std::string& path) {
  if (values.empty()) return MessageCode::NullObject;
  // Checked before anything is written, so that a refused array leaves the previous file whole.
  for (const TrevalonUniqueId& id : values) {
    if (id.str().size() != kIdLength) return MessageCode::WritingFile;
  }
  // The records go out a block at a time rather than as one copy of the whole array.
  ReplacingFile file(path);
  if (!file.open()) return MessageCode::WritingFile;
  std::string block;
  block.reserve(kBlockBytes + kIdLength);
  for (const TrevalonUniqueId& id : values) {
    block += id.str();
    if (block.size() >= kBlockBytes) {
      if (!file.write(block)) return MessageCode::WritingFile;
      block.clear();
    }
  }
  if (!file.write(block) || !file.commit()) return MessageCode::WritingFile;
  return MessageCode::Ok;
}

int32_t writeBinaryArrayFile(const std::vector<bool>& values, const std::string& path) {
  if (values.empty()) return MessageCode::NullObject;
  // The packed bytes go out a block at a time, then the trailer.
  ReplacingFile file(path);
  if (!file.open()) return MessageCode::WritingFile;
  std::string block;
  block.reserve(kBlockBytes + 1);
  const size_t count = values.size();
  for (size_t first = 0; first < count; first += 8) {
    unsigned char byte = 0;
    for (size_t bit = 0; bit < 8 && first + bit < count; ++bit) {
      if (values[first + bit]) byte = static_cast<unsigned char>(byte | (1u << bit));
    }
    block += static_cast<char>(byte);
    if (block.size() >= kBlockBytes) {
      if (!file.write(block)) return MessageCode::WritingFile;
      block.clear();
    }
  }
  const size_t used = count % 8;
  block += static_cast<char>(used == 0 ? 8 : used);
  if (!file.write(block) || !file.commit()) return MessageCode::WritingFile;
  return MessageCode::Ok;
}

int32_t writeArrayTextCopy(const std::vector<int32_t>& values, const std::string& path, int64_t components) {
  return writeTextCopy(values, path, components);
}
int32_t writeArrayTextCopy(const std::vector<float>& values, const std::string& path, int64_t components) {
  return writeTextCopy(values, path, components);
}
int32_t writeArrayTextCopy(const std::vector<double>& values, const std::string& path, int64_t components) {
  return writeTextCopy(values, path, components);
}
int32_t writeArrayTextCopy(const std::vector<uint64_t>& values, const std::string& path, int64_t components) {
  return writeTextCopy(values, path, components);
}
int32_t writeArrayTextCopy(const std::vector<TrevalonUniqueId>& values, const std::string& path,
                           int64_t components) {
  return writeTextCopy(values, path, components);
}
int32_t writeArrayTextCopy(const std::vector<bool>& values, const std::string& path, int64_t components) {
  return writeTextCopy(values, path, components);
}

}  // namespace TrevalonDataModel
