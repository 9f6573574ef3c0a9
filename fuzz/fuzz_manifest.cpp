// psdtool's manifest reader on arbitrary bytes, written as manifest.json in a
// folder that holds a few images, a sub-folder, links leading in and out, and a
// FIFO (which must never be opened: a run would hang). Confined, every name it
// gives must be a regular file inside the folder; a manifest read confined
// must read the same with --allow-outside. A refusal is a ToolError.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "formats/manifest.h"
#include "formats/manifest_json.h"
#include "report/tool_error.h"
#include "support/fuzz_harness.h"

using namespace psdfuzz;
namespace fs = std::filesystem;

namespace {

// The folder a manifest is read in, made once a process.
struct ManifestFolder {
    ScratchFolder folder{"manifest"};
    ScratchFile outside{"manifest-outside"};
    // Built from folder.path(), so folder must stay declared above it: members are initialised in
    // declaration order.
    std::string manifest = folder.path() + "/manifest.json";
    fs::path realFolder;

    ManifestFolder() {
        const fs::path root = folder.path();
        for (const char *name : {"a.png", "b.pgm", "layer-000.png", "composite.png"})
            std::ofstream(root / name) << "P5 1 1 255\n";
        fs::create_directory(root / "sub");
        std::ofstream(root / "sub" / "c.pam") << "P5 1 1 255\n";
        const uint8_t byte = 0;
        outside.write(&byte, 1);
        // A relative link target is resolved from the folder holding the link, so this one leads
        // to a.png beside it. Nothing creates missing.png, so the last link cannot be resolved.
        fs::create_symlink("a.png", root / "link-in");
        fs::create_symlink(outside.path(), root / "link-out");
        fs::create_symlink("sub", root / "sub-link");
        fs::create_symlink("missing.png", root / "dangling");
        if (mkfifo((root / "fifo").c_str(), 0600) != 0) fail("cannot make a FIFO in %s", root.c_str());
        // Resolved once everything is in place, because expectConfinedFile compares resolved
        // paths; a link in the folder's own path would otherwise make its files look outside.
        realFolder = fs::canonical(root);
    }
};

// Works on the text of the paths alone, so both must already be resolved. For folder /t/m,
// /t/m/sub/c.pam becomes sub/c.pam and is inside, while /t/m2/x becomes ../m2/x and is not, though
// it shares a prefix.
bool inside(const fs::path &folder, const fs::path &file) {
    const fs::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

void expectConfinedFile(const ManifestFolder &where, const std::optional<std::string> &name, const char *what) {
    if (!name) return;
    std::error_code ec;
    // Follows every link, so link-in is judged as a.png and link-out as the file outside. A name
    // that cannot be resolved sets ec instead of throwing.
    const fs::path real = fs::canonical(*name, ec);
    if (ec || !fs::is_regular_file(real, ec)) fail("%s \"%s\" is not a regular file", what, name->c_str());
    if (!inside(where.realFolder, real)) fail("%s \"%s\" is outside the folder", what, name->c_str());
}

void expectSame(const psdtool::Manifest &a, const psdtool::Manifest &b) {
    // The layer counts must agree before the loop, which indexes b by the size of a.
    if (a.width != b.width || a.height != b.height || a.composite != b.composite || a.layers.size() != b.layers.size())
        fail("a manifest read confined reads otherwise with --allow-outside");
    for (size_t i = 0; i < a.layers.size(); ++i) {
        const psdtool::ManifestLayer &x = a.layers[i], &y = b.layers[i];
        if (x.file != y.file || x.look.left != y.look.left || x.look.top != y.look.top ||
            x.look.opacity != y.look.opacity || x.look.clipping != y.look.clipping ||
            x.look.blendMode != y.look.blendMode)
            fail("layer %zu reads otherwise with --allow-outside", i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ManifestFolder where;
    {
        // The inner scope closes the stream, so the bytes are flushed before the manifest is read;
        // trunc drops what a longer earlier input left.
        std::ofstream out(where.manifest, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    LedgerCheck ledger;
    // Stays empty when the confined read is refused, which skips the checks that need a manifest.
    std::optional<psdtool::Manifest> confined;
    try {
        confined = psdtool::readManifest(where.manifest);
    } catch (const psdtool::ToolError &) {
    }
    ledger.check("a manifest read");
    if (confined) {
        if (confined->layers.size() > psdtool::kManifestMaxLayers) fail("%zu layers", confined->layers.size());
        expectConfinedFile(where, confined->composite, "composite");
        for (const psdtool::ManifestLayer &layer : confined->layers) expectConfinedFile(where, layer.file, "file");
    }
    // The rule runs one way: whatever reads confined must read here too, but a manifest refused
    // confined may be accepted or refused.
    try {
        const psdtool::Manifest anywhere = psdtool::readManifest(where.manifest, true);
        if (confined) expectSame(*confined, anywhere);
    } catch (const psdtool::ToolError &) {
        if (confined) fail("a manifest read confined is refused with --allow-outside");
    }
    ledger.check("a manifest read with --allow-outside");
    return 0;
}
