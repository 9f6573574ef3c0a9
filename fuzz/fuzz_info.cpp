// fltInfo on arbitrary bytes: the file alone, with a load request that names no
// layer, with one that names a layer (index from the input), and once with a
// host fault. No probe may crash, and each must give back all it took.
#include <cstdint>
#include <cstring>

#include "support/fuzz_harness.h"
#include "support/row_sink.h"

using namespace psdfuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    return 0;
}

static void expectSameDescription(const ImageFileInfo &a, const ImageFileInfo &b) {
    if (std::memcmp(&a, &b, sizeof a) != 0) fail("two probes of one file without a layer differ");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file("info");
    file.write(data, size);
    TrailerReader trailer(data, size);
    const uint8_t layerChoice = trailer.u8();
    const FaultPlan fault = faultPlanFrom(trailer.u8(), trailer.u8());

    LedgerCheck ledger;
    ImageFileInfo plain{};
    int32_t status = probeFile(file.path(), plain, nullptr);
    ledger.check("fltInfo without a load request");
    if (status == FLT_SUCCESS && plain.Format != FLT_FORMAT_PSD) fail("a successful probe left Format %u", plain.Format);

    // A load request without a layer must not change the description.
    ImageFileInfo unlayered{};
    LoadRequest load{};
    load.LayerIndex = 0;
    int32_t again = probeFile(file.path(), unlayered, &load);
    ledger.check("fltInfo with a load request");
    if (again != status) fail("probe status %d, then %d, for one file", status, again);
    expectSameDescription(plain, unlayered);

    // A chosen layer: mostly one inside the file's count, sometimes any index.
    if (status == FLT_SUCCESS) {
        ImageFileInfo layered{};
        LayerInfo layer{};
        layer.size = FLT_LAYER_INFO_SIZE;
        load.Layer = &layer;
        load.LayerIndex = (layerChoice & 0x80) ? static_cast<int8_t>(layerChoice << 1) / 2
                                               : static_cast<int32_t>(layerChoice % (plain.LayerCount + 1));
        int32_t layeredStatus = probeFile(file.path(), layered, &load);
        ledger.check("fltInfo with a layer");
        if (layeredStatus == FLT_SUCCESS && layered.LayerCount != plain.LayerCount)
            fail("layer count %u, then %u", plain.LayerCount, layered.LayerCount);
        load.Layer = nullptr;
    }

    if (fault.enabled) {
        ImageFileInfo faulted{};
        LayerInfo layer{};
        layer.size = FLT_LAYER_INFO_SIZE;
        load.Layer = &layer;
        load.LayerIndex = layerChoice & 3;
        probeFile(file.path(), faulted, &load, fault);
        ledger.check("fltInfo with a host fault");
    }
    return 0;
}
