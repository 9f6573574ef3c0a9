/* psdfilter: probes, loads and saves Photoshop documents (PSD, version 1) for
 * a host imaging toolkit.
 *
 * Entry points (exported by name, and on Windows also by ordinal):
 *   DllMain  (1)    attach hook; always returns 1
 *   fltInfo  (100)  probe an open file: size, depth, memory, resolution,
 *                   compression, layer count; or one chosen layer's size and place
 *   fltLoad  (101)  deliver the composite image (or one layer) row by row
 *   fltSave  (102)  write a bitmap at 1, 8 or 24 bits per pixel, optionally with layers
 *
 * What it reads: colour modes bitmap, grayscale, indexed, RGB and CMYK (CMYK at
 * depth 8 with 4 or more channels); depths 1, 8 and 16 (a 16-bit RGB document
 * only as layers); raw or run-length image data; one layer at a time of grey,
 * RGB and CMYK documents, raw or run-length. What it writes: bitmap (1 bit),
 * grayscale or indexed (8), RGB (24), run-length image data, one resolution
 * resource, and layers at 8 or 24 bits. Limits, each with its reason, are in
 * the README: 30000 pixels a side for a save, file positions below 2 GiB, rows
 * that fit 2^31-1 bytes, 32767 layers a save, and the host's memory caps
 * (host/host_ledger.h), which bound what a load of an untrusted file may take.
 *
 * The filter keeps no state, writes no log and reaches files, memory and pixels
 * only through the host libraries (host/host_kernel.h, host/host_imaging.h).
 * Every call is synchronous and keeps nothing after it returns.
 *
 * The composite, sketched (rows go to storage of the host's own):
 *     int32_t file = hostFileOpen(name, HOST_OPEN_READ, HOST_PERMIT_READ);
 *     ImageFileInfo info = {0};
 *     strcpy(info.Compression, "None");      // kept when the data is raw
 *     InfoRequest probe = {file, &info, NULL};
 *     status = fltInfo(&probe);
 *     hostFileClose(file);
 *     HostBitmap rows;                       // a description: no storage
 *     hostBitmapInit(&rows, info.Width, info.Height, info.BitsPerPixel);
 *     LoadRequest load = {0};
 *     load.FileName = name; load.Bitmap = &rows;
 *     load.RowCallback = storeRow; load.UserData = (FltHostValue)&image;
 *     status = fltLoad(&load);               // storeRow copies each row into image
 *
 * One layer: the request names it before the probe, which then describes it
 * (the file opened and closed around fltInfo as above).
 *     HostBitmap alpha = {0};                // receives the transparency channel
 *     LayerInfo layer = {0};
 *     layer.size = FLT_LAYER_INFO_SIZE;
 *     layer.transparencyBitmap = &alpha;     // or NULL to drop it
 *     LoadRequest load = {0};
 *     load.LayerIndex = index; load.Layer = &layer;
 *     InfoRequest probe = {file, &info, &load};
 *     status = fltInfo(&probe);              // the layer's size; layer.left, layer.top
 *     // 24 bits (8 for a grey document) whatever the document's depth:
 *     hostBitmapInit(&rows, info.Width, info.Height, 24);
 *     load.FileName = name; load.Bitmap = &rows; load.RowCallback = storeRow;
 *     status = fltLoad(&load);               // also opacity, clipping, blendModeKey
 *     hostBitmapFree(&alpha);                // the host's to free, whatever the status
 */
#ifndef PSDFILTER_H
#define PSDFILTER_H

#include <stdint.h>

#include "flt_call.h"
#include "host/host_bitmap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: FLT_SUCCESS, or a negative failure. Host operations' and host
 * callbacks' own failure values are passed back unchanged (the host kernel's
 * HOST_FAILED is -1, the value of FLT_NO_MEMORY). Each meaning below is the
 * sentence psdtool prints and the README's table shows. */
#define FLT_SUCCESS 1                        /* success */
#define FLT_NO_MEMORY (-1)                   /* out of memory (or a host limit was reached) */
#define FLT_SEEK_FAILED (-4)                 /* a seek in the file failed */
#define FLT_WRITE_FAILED (-5)                /* writing failed */
#define FLT_READ_FAILED (-7)                 /* the file is truncated or a length in it runs past its section */
#define FLT_NO_FILE_NAME (-8)                /* no file name was given */
#define FLT_INVALID_FORMAT (-9)              /* not a PSD file of version 1, or a structure that cannot be read */
#define FLT_OPEN_FAILED (-10)                /* the file cannot be opened */
#define FLT_UNSUPPORTED_MODE (-12)           /* colour mode not supported */
#define FLT_INVALID_PARAMETER (-13)          /* a request, layer record or bitmap list does not fit */
#define FLT_CREATE_FAILED (-14)              /* the file cannot be created */
#define FLT_UNSUPPORTED_COMPRESSION (-15)    /* the image data or a layer channel uses an unsupported compression */
#define FLT_UNSUPPORTED_BITS_PER_PIXEL (-27) /* bits per pixel not supported (e.g. 16-bit colour) */
#define FLT_LAYER_NOT_FOUND (-800)           /* no layer with that index */

/* The code by which the host knows this file format (ImageFileInfo.Format). */
#define FLT_FORMAT_PSD 76

/* LayerInfo.size: the record's identifying value. */
#define FLT_LAYER_INFO_SIZE 22

/* Row flags of LoadRowCallback. */
#define LOAD_ROW_ALWAYS 3 /* set on every row */
#define LOAD_ROW_FIRST 4
#define LOAD_ROW_LAST 8

/* SaveRequest.Flags: set by fltSave when a 24-bit bitmap is saved at 24 bits. */
#define SAVE_FLAG_TRUE_COLOR 0x400u

/* Host values passed through unchanged: wide enough for a pointer. */
typedef uintptr_t FltHostValue;

/* One layer's placement and look. Fields follow one another without gaps: 22
 * bytes where pointers take 4 bytes. A load (LoadRequest.Layer) fills it; a
 * save (SaveRequest.LayerInfos) reads every field but size. */
#pragma pack(push, 1)
typedef struct LayerInfo {
    uint32_t size;                  /* always FLT_LAYER_INFO_SIZE; a layer load refuses another value */
    int32_t left;                   /* layer position in document pixels; the probe and the load write it */
    int32_t top;
    uint8_t opacity;                /* 0 transparent .. 255 opaque; left alone for a layer without pixels */
    uint8_t clipping;               /* 0 base, 1 non-base; as opacity */
    char blendModeKey[4];           /* in file order, e.g. "norm"; not terminated; as opacity */
    /* Load: null drops the transparency. Else a zeroed record of the host's
     * (what it held is overwritten, not released): it receives the channel as an 8-bit grey
     * bitmap of the layer's size with storage of its own, kept when the load
     * fails later, so free it with hostBitmapFree whatever fltLoad returns. A
     * layer without the channel leaves the record as it was.
     * Save: an 8-bit bitmap of the layer's size; null or no storage: opaque. */
    HostBitmap *transparencyBitmap;
} LayerInfo;
#pragma pack(pop)

#if (defined(_WIN32) && !defined(_WIN64)) || UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(LayerInfo) == 22, "LayerInfo is 22 bytes with 4-byte pointers");
#else
_Static_assert(sizeof(LayerInfo) == 22, "LayerInfo is 22 bytes with 4-byte pointers");
#endif
#endif

/* The probe's description of a file (or of one chosen layer). The probe
 * writes only what the file gives, and what it wrote stays after a later
 * failure: zero the record first, and put the host's text for raw data in
 * Compression. */
typedef struct ImageFileInfo {
    uint32_t Format;          /* FLT_FORMAT_PSD once the file passed its first checks */
    int32_t Width;            /* pixels per row, of the composite or of the chosen layer */
    int32_t Height;           /* rows, likewise */
    /* Depth a composite load delivers. For a chosen layer still the document's
     * (48 for 16-bit RGB), which a layer load cannot deliver: see LoadRequest.Bitmap. */
    int32_t BitsPerPixel;
    uint32_t SizeInMemory;    /* bytes of Width x Height at BitsPerPixel, rows padded to 4 bytes; wraps past 4 GiB */
    char Compression[20];     /* "Run Length" when the image data is compressed (any method); raw: the host's text */
    int32_t Orientation;      /* always 0: top row first */
    int32_t SampleBytes;      /* 2 when BitsPerPixel is 16 (16-bit grey), else 0 */
    int32_t PageCount;        /* always 1: one image per file */
    int32_t XResolution;      /* dots per inch, when the file gives one (else left as it was) */
    int32_t YResolution;
    uint32_t LayerCount;      /* layer records in the file, group markers included; 0 when none */
} ImageFileInfo;

/* Receives one delivered row. Returns FLT_SUCCESS to go on; any other value
 * stops the load and becomes fltLoad's result. */
typedef int32_t(FLT_CALL *LoadRowCallback)(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row,
                                           int32_t flags, int32_t rowIndex, int32_t rowCount, FltHostValue userData);

typedef struct LoadRequest {
    const char *FileName;          /* file to load, handed to hostFileOpen unchanged; fltLoad opens and closes it */
    /* Description of the rows (hostBitmapInit; no storage needed): the probe's
     * Width and Height, and its BitsPerPixel for the composite. A layer comes at
     * 8 bits a colour channel whatever the document's depth: 8 for grey, 24 for
     * RGB and CMYK (1, 4, 16 and 32 work too, through hostBitmapConvertDepth;
     * 48 does not). fltLoad may call hostBitmapFree on it (a composite load
     * does), so storage the host gave it may not survive the load. */
    HostBitmap *Bitmap;
    LoadRowCallback RowCallback;   /* receives each row */
    FltHostValue UserData;         /* last argument of every RowCallback call */
    FltHostValue HostContext;      /* first argument of every RowCallback call */
    /* Layer to load, from 0 in file order (bottom first), read only when Layer
     * is set. Every layer record counts: group markers are layers of 0 x 0
     * pixels, which load no rows and succeed. */
    int32_t LayerIndex;
    /* Null: the composite image. Else the layer's record, set before fltInfo
     * too: the probe then describes layer LayerIndex and writes left and top
     * (an index outside the file leaves the composite's description). */
    LayerInfo *Layer;
} LoadRequest;

typedef struct InfoRequest {
    /* A handle from hostFileOpen (HOST_OPEN_READ), which the probe repositions
     * and the host closes. Not an operating system descriptor: reads through one
     * fail (FLT_READ_FAILED) or reach another file the host has open. */
    int32_t FileHandle;
    ImageFileInfo *Info;           /* filled by the probe; required */
    LoadRequest *Load;             /* the request of the coming load, or null */
} InfoRequest;

/* Starts the conversion of bitmap to bitsPerPixel; hands out the converted
 * bitmap, a row buffer of at least one converted row, and a palette block
 * (entries of blue, green, red, 0 from byte 8). Below 1 is a failure. */
typedef int32_t(FLT_CALL *BeginConversionCallback)(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                                   uint32_t *flags, uint8_t **rowBuffer, int32_t rowCount,
                                                   FltHostValue callbackData1, FltHostValue callbackData2,
                                                   uint8_t **palette);
/* Fills rowBuffer with converted row `row`. Exactly 1 is success. */
typedef int32_t(FLT_CALL *GetConvertedRowCallback)(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer,
                                                   int32_t row, int32_t rowCount, uint32_t flags,
                                                   FltHostValue callbackData1, FltHostValue callbackData2,
                                                   uint8_t *palette);
/* Releases what BeginConversion handed out. Its result is not looked at. */
typedef int32_t(FLT_CALL *EndConversionCallback)(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags,
                                                 uint8_t **rowBuffer, uint8_t **palette);

typedef struct SaveRequest {
    const char *FileName;                    /* file to create */
    HostBitmap *Bitmap;                      /* the image to save (first argument of every callback) */
    int32_t BitsPerPixel;                    /* 1, 8 or 24 */
    uint32_t Flags;                          /* host conversion flags; SAVE_FLAG_TRUE_COLOR may be set */
    FltHostValue CallbackData1;              /* passed to BeginConversion and GetConvertedRow */
    FltHostValue CallbackData2;
    BeginConversionCallback BeginConversion;
    EndConversionCallback EndConversion;
    GetConvertedRowCallback GetConvertedRow;
    HostBitmapList LayerList;                /* layer bitmaps, bottom first; 8-bit ones when BitsPerPixel is 8 */
    LayerInfo *LayerInfos;                   /* LayerCount records, or null */
    int32_t LayerCount;                      /* 0: no layers */
} SaveRequest;

/* ======================================================================
 * Layer descriptions, layer extras and located loads: fltDescribeLayers
 * (103), fltSaveLayers (104) and fltLoadLayerAt (105). All are opt-in; the four entry points above behave
 * exactly as they do without them.
 * ====================================================================== */

/* A layer record's flags byte (LayerDescription.flags, LayerExtra.flags). */
#define FLT_LAYER_FLAG_TRANSPARENCY_PROTECTED 0x01u
#define FLT_LAYER_FLAG_HIDDEN 0x02u
#define FLT_LAYER_FLAGS_DEFAULT 9u /* what fltSave writes: protected, bit 3 set */

/* Section kinds (LayerDescription.sectionKind, LayerExtra.sectionKind): a
 * group is stored as an end marker below its layers and an open or closed
 * marker above them, each an empty layer of its own. */
#define FLT_SECTION_LAYER 0        /* an ordinary layer (also a divider of a kind not listed) */
#define FLT_SECTION_GROUP_OPEN 1   /* top of a group shown open */
#define FLT_SECTION_GROUP_CLOSED 2 /* top of a group shown closed */
#define FLT_SECTION_GROUP_END 3    /* bottom of a group */

/* One entry of a layer's channel table, as stored. */
typedef struct LayerChannelDescription {
    int16_t id;        /* -1 transparency, -2 layer mask, -3 real mask, 0 and up colour channels */
    uint16_t reserved; /* 0 */
    uint32_t length;   /* bytes of the channel's data, compression word included */
} LayerChannelDescription;

/* One layer as fltDescribeLayers reports it. The record and everything it
 * points to belong to the filter and are valid only during the callback. */
typedef struct LayerDescription {
    uint32_t size;              /* sizeof(LayerDescription); later fields may be added after the last */
    int32_t index;              /* from 0 in file order: the LoadRequest LayerIndex that loads this layer */
    int32_t top;                /* layer rectangle in document pixels, as stored */
    int32_t left;
    int32_t bottom;             /* exclusive */
    int32_t right;              /* exclusive */
    uint8_t opacity;            /* 0 transparent .. 255 opaque */
    uint8_t fillOpacity;        /* fill opacity block (iOpa); 255 when there is none */
    uint8_t clipping;           /* 0 base, 1 non-base */
    uint8_t flags;              /* the record's flags byte: FLT_LAYER_FLAG_* and others, as stored */
    char blendModeKey[4];       /* in file order, e.g. "norm"; not terminated */
    uint8_t hidden;             /* 1 when flags has FLT_LAYER_FLAG_HIDDEN */
    uint8_t sectionKind;        /* FLT_SECTION_* from the section divider block (lsct, lsdk); LAYER without one */
    uint8_t hasMask;            /* 1 when the record has layer mask data */
    uint8_t maskDefaultColor;   /* the mask's colour outside its rectangle; 0 without a mask */
    char sectionBlendKey[4];    /* the divider's blend key (e.g. "pass"); zeros when it names none */
    int32_t maskTop;            /* layer mask rectangle; all 0 without a mask */
    int32_t maskLeft;
    int32_t maskBottom;
    int32_t maskRight;
    uint8_t hasEffects;         /* 1 with a layer effects block (lfx2, lrFX); effects are not loaded */
    uint8_t hasType;            /* 1 with a type block (TySh, tySh): the pixels are the rendered text */
    uint8_t hasVectorMask;      /* 1 with a vector mask block (vmsk, vsms); the mask is not loaded */
    uint8_t reserved;           /* 0 */
    uint32_t channelCount;      /* entries of channels */
    uint32_t nameLength;        /* bytes of name, terminator not counted (a U+0000 in the name counts) */
    const char *name;           /* UTF-8, terminated, never null: the Unicode name block (luni) when there
                                   is one, else the record's own name read as Mac Roman */
    const LayerChannelDescription *channels; /* the channel table in stored order; null when channelCount is 0 */
    uint32_t recordOffset;      /* file offset of the layer record (its rectangle) */
    uint32_t channelDataOffset; /* file offset of the layer's channel data, as fltLoad's walk finds it; 0 when
                                   the walk cannot get there (fltLoadLayerAt then walks as fltLoad does) */
} LayerDescription;

/* Where fltLoadLayerAt finds a layer: copied from its LayerDescription. */
typedef struct LayerLocation {
    uint32_t size;              /* sizeof(LayerLocation) */
    int32_t index;              /* LayerDescription.index; must equal LoadRequest.LayerIndex */
    uint32_t recordOffset;      /* LayerDescription.recordOffset */
    uint32_t channelDataOffset; /* LayerDescription.channelDataOffset */
} LayerLocation;

/* Receives one layer. FLT_SUCCESS goes on to the next; any other value stops
 * the walk and becomes fltDescribeLayers' result. */
typedef int32_t(FLT_CALL *LayerDescriptionCallback)(const LayerDescription *layer, FltHostValue userData);

/* What fltSaveLayers writes for one layer beyond its LayerInfo. */
typedef struct LayerExtra {
    const char *name;           /* UTF-8, terminated; null: the generated name fltSave writes ("TARN  7") */
    uint8_t flags;              /* written as the flags byte; FLT_LAYER_FLAGS_DEFAULT is fltSave's value,
                                   so a zeroed record writes 0 (visible, unprotected) */
    uint8_t sectionKind;        /* FLT_SECTION_*; other values are refused */
    char sectionBlendKey[4];    /* blend key of a group marker; all zero: "pass" for open and closed groups,
                                   and no key for a group end */
} LayerExtra;

#if !defined(PSDFILTER_NO_ENTRY_DECLARATIONS)
FLT_VISIBLE int32_t FLT_CALL DllMain(void *instance, uint32_t reason, void *reserved);
FLT_VISIBLE int32_t FLT_CALL fltInfo(InfoRequest *request);
/* Delivers the rows to request->RowCallback. The request's Bitmap describes
 * the rows, and the load may release it (hostBitmapFree): keep each row in the
 * host's own storage (reached through UserData) as it arrives. */
FLT_VISIBLE int32_t FLT_CALL fltLoad(LoadRequest *request);
FLT_VISIBLE int32_t FLT_CALL fltSave(SaveRequest *request);
/* Calls callback once per layer of the open file, in file order, with its
 * description. Reads through the host file API only (the file is left
 * repositioned, not closed) and keeps nothing after it returns. The result is
 * the probe's (fltInfo with a layer chosen) for the same file: its checks come
 * first, so a refused file gets no callback; a record that cannot be read
 * ends the walk with FLT_READ_FAILED after the callbacks of the layers before
 * it. Extra data that is damaged or cut short only leaves out what it would
 * have told (the name stays the Pascal name or empty, fill opacity 255, the
 * presence flags 0); a host read or seek failing there is FLT_READ_FAILED.
 * A Unicode name keeps its first 65535 UTF-16 units; unpaired surrogates
 * become U+FFFD. FLT_INVALID_PARAMETER for a null callback. */
FLT_VISIBLE int32_t FLT_CALL fltDescribeLayers(int32_t fileHandle, LayerDescriptionCallback callback,
                                               FltHostValue userData);
/* ---- Loading a described layer at its place (105) ----
 * To export every layer of a file: describe once, keep each layer's
 * LayerLocation {sizeof(LayerLocation), index, recordOffset,
 * channelDataOffset} and its size (right - left by bottom - top, what fltInfo
 * reports for it; fltInfo with a layer chosen reads every record, so calling it
 * per layer is quadratic again), then call fltLoadLayerAt as fltLoad is called
 * in the example at the top, the Bitmap at 8 bits (grey) or 24.
 *
 * fltLoad of layer request->LayerIndex (request->Layer must be set), reading
 * that one layer record and its channel data at the offsets fltDescribeLayers
 * gave for the same file instead of reading the whole layer directory and
 * walking the channel data of every layer before it: loading each of n layers
 * costs O(n) in all rather than O(n^2). Same checks, statuses, rows, row flags,
 * LayerInfo fields and transparency as fltLoad, except that the other layer
 * records are not read, so a damaged later record does not fail this load.
 * FLT_INVALID_PARAMETER (after fltLoad's own LayerInfo, count and index
 * checks) for a null or short location, an index other than LayerIndex, an
 * offset outside the layer and mask section, or a record that does not lie
 * wholly inside it. Offsets that pass these checks but come from another file
 * can give wrong pixels or a failure, never a read outside a buffer. */
FLT_VISIBLE int32_t FLT_CALL fltLoadLayerAt(LoadRequest *request, const LayerLocation *location);
/* fltSave, with extras[i] (LayerCount records) for layer i: its name (a Pascal
 * name of at most 255 bytes, in Mac Roman with '?' for what Mac Roman lacks,
 * and the whole name as a Unicode name block; bytes that are not UTF-8 count
 * as U+FFFD), flags byte and, for group markers, a section divider block. Group markers are layers like the others,
 * normally of zero size. extras null, or a request without layers: exactly
 * fltSave. A section kind above 3 is FLT_INVALID_PARAMETER before anything is
 * written. */
FLT_VISIBLE int32_t FLT_CALL fltSaveLayers(SaveRequest *request, const LayerExtra *extras);
#endif

#ifdef __cplusplus
}
#endif

#endif
