// SPDX-License-Identifier: MIT
// weaken_unique OBJECT: rewrites, in place, every symbol of an ELF64
// relocatable object that has GCC's "unique" binding (inline variables, the
// static locals of inline functions) to a plain weak one, which objcopy can
// then make local. Any other file is left as it is. Exit status 0, or 1
// when the file cannot be read or written.
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <typename T>
bool readAt(const std::vector<unsigned char>& file, size_t offset, T* out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// The number of symbols rewritten in `file`.
size_t weaken(std::vector<unsigned char>& file) {
  Elf64_Ehdr header;
  if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return 0;
  }
  size_t rewritten = 0;
  for (size_t s = 0; s < header.e_shnum; ++s) {
    Elf64_Shdr section;
    if (!readAt(file, header.e_shoff + s * sizeof(Elf64_Shdr), &section)) return rewritten;
    if (section.sh_type != SHT_SYMTAB || section.sh_entsize != sizeof(Elf64_Sym)) continue;
    for (size_t at = section.sh_offset;
         at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      if (!readAt(file, at, &sym)) break;
      if (ELF64_ST_BIND(sym.st_info) != STB_GNU_UNIQUE) continue;
      sym.st_info = ELF64_ST_INFO(STB_WEAK, ELF64_ST_TYPE(sym.st_info));
      std::memcpy(file.data() + at, &sym, sizeof sym);
      ++rewritten;
    }
  }
  return rewritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: weaken_unique OBJECT\n", stderr);
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::vector<unsigned char> file;
  unsigned char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
    file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  if (weaken(file) == 0) return 0;
  f = std::fopen(argv[1], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
