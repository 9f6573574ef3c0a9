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
 * depth 8 with 4 or 5 channels); depths 1, 8 and 16; raw or run-length image
 * data. What it writes: bitmap (1 bit), grayscale or indexed (8), RGB (24),
 * run-length image data and one resolution resource.
 *
 * The filter keeps no state, writes no log and reaches files, memory and pixels
 * only through the host libraries (host/host_kernel.h, host/host_imaging.h).
 *
 * A load, sketched:
 *     ImageFileInfo info = {0};
 *     LoadRequest load = {0};
 *     InfoRequest probe = {handle, &info, &load};
 *     if (fltInfo(&probe) == FLT_SUCCESS) {
 *         describe load.Bitmap from info.Width, Height and BitsPerPixel;
 *         load.FileName = name; load.RowCallback = storeRow;
 *         status = fltLoad(&load);
 *     } */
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
#define FLT_NO_MEMORY (-1)                   /* out of memory, past a host limit, or another host operation failed */
#define FLT_SEEK_FAILED (-4)                 /* a seek in the file failed */
#define FLT_WRITE_FAILED (-5)                /* writing the file failed, or the file would pass 2 GiB */
#define FLT_READ_FAILED (-7)                 /* a read fell short (the file ends early) or a length runs past its section */
#define FLT_NO_FILE_NAME (-8)                /* the request names no file */
#define FLT_INVALID_FORMAT (-9)              /* not a PSD file of version 1, or a structure in it that cannot be read */
#define FLT_OPEN_FAILED (-10)                /* the file to load cannot be opened */
#define FLT_UNSUPPORTED_MODE (-12)           /* a colour mode other than bitmap, grey, indexed, RGB or 8-bit CMYK */
#define FLT_INVALID_PARAMETER (-13)          /* a request, layer record or bitmap list that does not fit the operation */
#define FLT_CREATE_FAILED (-14)              /* the file to save cannot be created */
#define FLT_UNSUPPORTED_COMPRESSION (-15)    /* data compressed other than raw or run-length (ZIP is not read) */
#define FLT_UNSUPPORTED_BITS_PER_PIXEL (-27) /* a depth that cannot be delivered or written (e.g. 16-bit colour) */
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
 * bytes where pointers take 4 bytes. */
#pragma pack(push, 1)
typedef struct LayerInfo {
    uint32_t size;                  /* always FLT_LAYER_INFO_SIZE */
    int32_t left;                   /* layer position in document pixels */
    int32_t top;
    uint8_t opacity;                /* 0 transparent .. 255 opaque */
    uint8_t clipping;               /* 0 base, 1 non-base */
    char blendModeKey[4];           /* in file order, e.g. "norm"; not terminated */
    HostBitmap *transparencyBitmap; /* receives or supplies the transparency channel */
} LayerInfo;
#pragma pack(pop)

#if (defined(_WIN32) && !defined(_WIN64)) || UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(LayerInfo) == 22, "LayerInfo is 22 bytes with 4-byte pointers");
#else
_Static_assert(sizeof(LayerInfo) == 22, "LayerInfo is 22 bytes with 4-byte pointers");
#endif
#endif

/* The probe's description of a file (or of one chosen layer). */
typedef struct ImageFileInfo {
    uint32_t Format;          /* FLT_FORMAT_PSD once the file passed its first checks */
    int32_t Width;            /* pixels per row */
    int32_t Height;           /* rows */
    int32_t BitsPerPixel;     /* depth a load delivers */
    uint32_t SizeInMemory;    /* bytes of that bitmap, rows padded to 4 bytes */
    char Compression[20];     /* "Run Length" when the image data is compressed; raw leaves the host's text */
    int32_t Orientation;      /* always 0: top row first */
    int32_t SampleBytes;      /* 2 for 16-bit samples, else 0 */
    int32_t PageCount;        /* always 1: one image per file */
    int32_t XResolution;      /* dots per inch, when the file gives one */
    int32_t YResolution;
    uint32_t LayerCount;      /* layers in the file, 0 when none */
} ImageFileInfo;

/* Receives one delivered row. Returns FLT_SUCCESS to go on; any other value
 * stops the load and becomes fltLoad's result. */
typedef int32_t(FLT_CALL *LoadRowCallback)(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row,
                                           int32_t flags, int32_t rowIndex, int32_t rowCount, FltHostValue userData);

typedef struct LoadRequest {
    const char *FileName;          /* file to load, handed to hostFileOpen unchanged */
    HostBitmap *Bitmap;            /* description of the rows: width, height, depth, bytes per line; released after the load */
    LoadRowCallback RowCallback;   /* receives each row */
    FltHostValue UserData;         /* last argument of every RowCallback call */
    FltHostValue HostContext;      /* first argument of every RowCallback call */
    int32_t LayerIndex;            /* layer to load, from 0 in file order; used when Layer is set */
    LayerInfo *Layer;              /* null: the composite image; else the layer's description */
} LoadRequest;

typedef struct InfoRequest {
    int32_t FileHandle;            /* the open file; the probe repositions it */
    ImageFileInfo *Info;           /* filled by the probe */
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
    HostBitmapList LayerList;                /* layer bitmaps, in layer order */
    LayerInfo *LayerInfos;                   /* LayerCount records, or null */
    int32_t LayerCount;                      /* 0: no layers */
} SaveRequest;

#if !defined(PSDFILTER_NO_ENTRY_DECLARATIONS)
FLT_VISIBLE int32_t FLT_CALL DllMain(void *instance, uint32_t reason, void *reserved);
FLT_VISIBLE int32_t FLT_CALL fltInfo(InfoRequest *request);
/* Delivers the rows to request->RowCallback. The request's Bitmap describes
 * the rows; the filter gives it storage while it works and releases that
 * storage at the end of every load, whatever the result: keep each row in the
 * host's own storage (reached through UserData) as it arrives. */
FLT_VISIBLE int32_t FLT_CALL fltLoad(LoadRequest *request);
FLT_VISIBLE int32_t FLT_CALL fltSave(SaveRequest *request);
#endif

#ifdef __cplusplus
}
#endif

#endif
