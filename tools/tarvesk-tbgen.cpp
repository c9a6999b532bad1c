// tarvesk-tbgen DIR MATERIAL...: solves endings of up to five men and writes
// their TotalBase and TripleBase files into DIR, for example
//     tarvesk-tbgen tb KQK KRK KPK KBNK KQKR
// Options: --threads N (default: the processor count, at most 8),
// --span 65536|1048576 (positions per index entry, default 65536),
// --triple (only the TripleBase files), --total (only the TotalBase files).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/attacks.h"
#include "tbgen/generator.h"

using namespace tarvesk;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarvesk-tbgen [--threads N] [--span 65536|1048576] [--triple | --total] DIR MATERIAL...\n"
                 "  MATERIAL: the pieces of both sides, as KQK, KBNK, KQKR, KRPKR\n"
                 "  --triple writes only the TripleBase files, --total only the TotalBase files;\n"
                 "  both kinds by default\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tbgen::GeneratorOptions options;
    options.keepTables = false;  // each ending's tables go once its files are written
    options.threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::string> materials;
    bool onlyTriple = false, onlyTotal = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            options.threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--span") == 0 && i + 1 < argc) {
            options.entrySpan = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            if (options.entrySpan != 65536 && options.entrySpan != 1048576) return usage();
        } else if (std::strcmp(argv[i], "--triple") == 0) {
            onlyTriple = true;
        } else if (std::strcmp(argv[i], "--total") == 0) {
            onlyTotal = true;
        } else if (options.directory.empty()) {
            options.directory = argv[i];
        } else {
            materials.push_back(argv[i]);
        }
    }
    if (options.directory.empty() || materials.empty() || (onlyTriple && onlyTotal)) return usage();
    options.writeTotalBases = !onlyTriple;
    options.writeTripleBases = !onlyTotal;
    std::error_code made;
    std::filesystem::create_directories(options.directory, made);
    initAttackTables();
    tbgen::Generator generator(options);
    for (const std::string& material : materials) {
        std::string error;
        if (!generator.solve(material, error)) {
            std::fprintf(stderr, "tarvesk-tbgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
