/*
 * Finds a section by name in an ELF file by reading the file header, then the section header
 * table, then the string table that holds the names.
 */
#include "tests/support/ElfSections.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace orvtest {

bool hasElfSection(const std::filesystem::path& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  // The table is read straight into Elf64_Shdr entries, so the entry size must match; the index
  // check also turns away a file with zero sections.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  in.seekg(static_cast<std::streamoff>(header.e_shoff));
  if (!in.read(reinterpret_cast<char*>(sections.data()),
               static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)))) {
    return false;
  }
  const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
  std::string names(namesSection.sh_size, '\0');
  in.seekg(static_cast<std::streamoff>(namesSection.sh_offset));
  if (!in.read(names.data(), static_cast<std::streamsize>(names.size()))) return false;
  for (const Elf64_Shdr& section : sections) {
    // sh_name is a byte offset into `names`, whose own terminator ends the comparison even if the
    // table's last name lacks one.
    if (section.sh_name < names.size() && std::strcmp(names.c_str() + section.sh_name, name.c_str()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace orvtest
