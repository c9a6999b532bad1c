// tarvesk-tbgen: endgame tables for the engine.
//     tarvesk-tbgen [--threads N] --men N DIR
// solves every ending of 3 to N men (N up to 5) into DIR, each after the
// smaller endings it reaches; it can be stopped and started again, and
// skips the endings whose files are whole.
//     tarvesk-tbgen [--threads N] DIR MATERIAL...
// solves the endings named (for example tarvesk-tbgen tb KQK KRK KBNK KQKR)
// and those they reach that DIR lacks.
//     tarvesk-tbgen [--threads N] --verify DIR
// checks every TotalBase and TripleBase file of DIR position by position.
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
#include "tbgen/men_run.h"
#include "tbgen/verify.h"

using namespace tarvesk;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tarvesk-tbgen [--threads N] [--span 65536|1048576] [--triple | --total] DIR MATERIAL...\n"
                 "       tarvesk-tbgen [--threads N] [--span 65536|1048576] [--triple | --total] --men N DIR\n"
                 "       tarvesk-tbgen [--threads N] --verify DIR\n"
                 "  MATERIAL: the pieces of both sides, as KQK, KBNK, KQKR, KRPKR\n"
                 "  --men N solves every ending of 3 to N men (N from 3 to 5), skipping those whose\n"
                 "  files are whole in DIR; --verify checks every file of DIR\n"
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
    bool onlyTriple = false, onlyTotal = false, verify = false;
    int men = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            options.threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--span") == 0 && i + 1 < argc) {
            options.entrySpan = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            if (options.entrySpan != 65536 && options.entrySpan != 1048576) return usage();
        } else if (std::strcmp(argv[i], "--men") == 0 && i + 1 < argc) {
            men = std::atoi(argv[++i]);
            if (men < tbgen::MEN_MIN || men > tbgen::MEN_MAX) return usage();
        } else if (std::strcmp(argv[i], "--verify") == 0) {
            verify = true;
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
    const bool listed = !materials.empty();
    if (options.directory.empty() || (onlyTriple && onlyTotal) || int(listed) + int(men > 0) + int(verify) != 1)
        return usage();
    options.writeTotalBases = !onlyTriple;
    options.writeTripleBases = !onlyTotal;
    initAttackTables();
    if (verify) return tbgen::verifyDirectory(options.directory, options.threads);
    if (men) return tbgen::runAllEndings(options, men);
    std::error_code made;
    std::filesystem::create_directories(options.directory, made);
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
