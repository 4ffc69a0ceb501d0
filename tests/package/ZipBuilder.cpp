#include "tests/package/ZipBuilder.h"

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

#include "tests/support/TempFolder.h"

namespace orvtest {

namespace {

zip_int32_t methodCode(ZipEntry::Method method) {
  switch (method) {
    case ZipEntry::Method::bzip2:
      return ZIP_CM_BZIP2;
    case ZipEntry::Method::stored:
      return ZIP_CM_STORE;
    case ZipEntry::Method::deflate:
      break;
  }
  return ZIP_CM_DEFLATE;
}

}  // namespace

void writeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  for (const ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
    zip_int64_t index = source ? zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("zip_file_add failed for " + entry.name);
    }
    auto at = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(zip, at, methodCode(entry.method), 0);
    zip_uint32_t mode = entry.symbolicLink ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  if (zip_close(zip) != 0) {
    std::string text = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("zip_close failed: " + text);
  }
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
  TempFolder folder("zipbytes");
  writeZip(folder / "a.zip", entries);
  return readFile(folder / "a.zip");
}

std::vector<std::string> zipEntryNames(const std::filesystem::path& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names.emplace_back(zip_get_name(zip, i, 0));
  zip_discard(zip);
  return names;
}

void damageStoredEntry(const std::filesystem::path& path, const std::string& marker) {
  std::string bytes = readFile(path);
  const std::size_t at = bytes.find(marker);
  if (at == std::string::npos || at + marker.size() + 1 >= bytes.size())
    throw std::runtime_error("no \"" + marker + "\" in " + path.string());
  bytes[at + marker.size() + 1] ^= 0x20;
  writeFile(path, bytes);
}

}  // namespace orvtest
