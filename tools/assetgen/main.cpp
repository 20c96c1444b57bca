// quib_assetgen --dir <web output> --name <table> --cpp <out.cpp> --asm <out.s> [--depfile <out.d>]
//               [--seed <n>]
#include "assetgen/assetgen.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using quib::result;

// A half-written output must never be taken for a finished one by the next build step.
result<void> write_output(const fs::path& path, const std::string& text) {
    // The temporary file sits beside its target, "out.s.tmp" for "out.s", so the rename stays
    // within one directory and swaps the finished file in as one step.
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so the test after it also catches a write that fails only
        // then, for instance on a full disk.
        out.close();
        if (!out)
            return quib::fail("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        return quib::fail("cannot replace " + path.string() + ": " + ec.message());
    return {};
}

// Returns 2 for a wrong command line, while main returns 1 when the work itself fails.
int usage() {
    std::fprintf(stderr, "usage: quib_assetgen --dir DIR --name NAME --cpp OUT.cpp --asm OUT.s "
                         "[--depfile OUT.d] [--seed N]\n");
    return 2;
}

// Scans, plans and emits in memory first, so a failure in those steps leaves earlier outputs
// untouched. The args.at calls rely on main having checked the required flags.
result<void> run(const std::map<std::string, std::string>& args) {
    std::uint64_t seed = 0;
    if (auto it = args.find("--seed"); it != args.end()) {
        std::string_view text = it->second;
        int base = 10;
        // from_chars does not accept a "0x" prefix itself, so it is cut off and the base set:
        // "0x1f" gives 31.
        if (text.starts_with("0x")) {
            text.remove_prefix(2);
            base = 16;
        }
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed, base);
        // The whole text must be used up: "12ab" parses as 12 but stops at "a" and is refused, as
        // is a bare "0x" or a value beyond 64 bits.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return quib::fail("invalid seed \"" + it->second + "\"");
    }
    auto scan = quib::assetgen::scan_directory(args.at("--dir"));
    if (!scan)
        return tl::unexpected(scan.error());
    auto plan = quib::assetgen::plan_table(*scan, seed);
    if (!plan)
        return tl::unexpected(plan.error());
    auto sources = quib::assetgen::emit_sources(*plan, args.at("--name"));
    if (!sources)
        return tl::unexpected(sources.error());
    const fs::path cpp = args.at("--cpp");
    // The C++ file is the depfile's target, so it is replaced only after the assembly is in place.
    if (auto r = write_output(args.at("--asm"), sources->assembly); !r)
        return r;
    if (auto r = write_output(cpp, sources->cpp); !r)
        return r;
    if (auto it = args.find("--depfile"); it != args.end())
        if (auto r = write_output(it->second, quib::assetgen::depfile(cpp, *scan)); !r)
            return r;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag != "--dir" && flag != "--name" && flag != "--cpp" && flag != "--asm" &&
            flag != "--depfile" && flag != "--seed")
            return usage();
        if (i + 1 >= argc)
            return usage();
        // Takes the next argument as the value and steps over it; when a flag is repeated, the
        // last value wins.
        args[flag] = argv[++i];
    }
    for (const char* required : {"--dir", "--name", "--cpp", "--asm"})
        if (!args.count(required))
            return usage();
    if (auto r = run(args); !r) {
        std::fprintf(stderr, "quib_assetgen: %s\n", r.error().message.c_str());
        return 1;
    }
    return 0;
}
