/* A small host of psdfilter: probes a PSD file, loads its composite image into
 * storage of its own, turns it into its negative and saves it as a 24-bit PSD.
 *
 *     psd_negative IN.psd OUT.psd
 *
 * The load's Bitmap describes the rows only: the filter releases it at the end
 * of every load, so each row is copied, as it arrives, into the host's own
 * buffer, reached through UserData. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <psdfilter/host/host_kernel.h>
#include <psdfilter/psdfilter.h>

typedef struct Picture {
    int32_t width, height;
    uint8_t *rgb; /* width * height pixels of red, green, blue */
} Picture;

/* Keeps red, green and blue of each delivered 24- or 32-bit row. */
static int32_t FLT_CALL keepRow(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row, int32_t flags,
                                int32_t rowIndex, int32_t rowCount, FltHostValue userData) {
    Picture *picture = (Picture *)userData;
    int32_t step = bitmap->bitsPerPixel / 8;
    uint8_t *out = picture->rgb + (size_t)rowIndex * (size_t)picture->width * 3;
    (void)hostContext, (void)flags, (void)rowCount;
    for (int32_t x = 0; x < picture->width; ++x) memcpy(out + 3 * x, row + step * x, 3);
    return FLT_SUCCESS;
}

/* The save asks for rows at 24 bits: the image is already there, so the
 * "converted" bitmap is the image itself and rows are copied out of it. */
static uint8_t paletteBlock[8 + HOST_PALETTE_ENTRIES * 4];

static int32_t FLT_CALL beginConversion(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                        uint32_t *flags, uint8_t **rowBuffer, int32_t rowCount,
                                        FltHostValue data1, FltHostValue data2, uint8_t **palette) {
    (void)flags, (void)rowCount, (void)data1, (void)data2;
    if (bitsPerPixel != 24) return 0;
    *converted = bitmap;
    *rowBuffer = malloc((size_t)bitmap->bytesPerLine);
    *palette = paletteBlock;
    return *rowBuffer != NULL;
}

static int32_t FLT_CALL getConvertedRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                        int32_t rowCount, uint32_t flags, FltHostValue data1, FltHostValue data2,
                                        uint8_t *palette) {
    (void)converted, (void)rowCount, (void)flags, (void)data1, (void)data2, (void)palette;
    memcpy(rowBuffer, bitmap->pixels + (size_t)row * (size_t)bitmap->bytesPerLine, (size_t)bitmap->bytesPerLine);
    return 1;
}

static int32_t FLT_CALL endConversion(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags,
                                      uint8_t **rowBuffer, uint8_t **palette) {
    (void)bitmap, (void)converted, (void)flags, (void)palette;
    free(*rowBuffer);
    *rowBuffer = NULL;
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: psd_negative IN.psd OUT.psd\n");
        return 2;
    }

    /* Probe: what the load will deliver. */
    ImageFileInfo info = {0};
    int32_t file = hostFileOpen(argv[1], HOST_OPEN_READ, HOST_PERMIT_READ);
    if (file < 0) {
        fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    InfoRequest probe = {file, &info, NULL};
    int32_t status = fltInfo(&probe);
    hostFileClose(file);
    if (status != FLT_SUCCESS || (info.BitsPerPixel != 24 && info.BitsPerPixel != 32)) {
        fprintf(stderr, "%s: not an RGB composite (status %d, %d bits per pixel)\n", argv[1], status,
                info.BitsPerPixel);
        return 1;
    }

    /* Load: rows go into the host's own storage. */
    Picture picture = {info.Width, info.Height, malloc((size_t)info.Width * (size_t)info.Height * 3)};
    HostBitmap rows;
    hostBitmapInit(&rows, info.Width, info.Height, info.BitsPerPixel);
    LoadRequest load = {0};
    load.FileName = argv[1];
    load.Bitmap = &rows;
    load.RowCallback = keepRow;
    load.UserData = (FltHostValue)&picture;
    status = picture.rgb != NULL ? fltLoad(&load) : FLT_NO_MEMORY;
    if (status != FLT_SUCCESS) {
        fprintf(stderr, "%s: load failed with status %d\n", argv[1], status);
        free(picture.rgb);
        return 1;
    }

    /* Edit, then save from a host bitmap with storage. */
    HostBitmap image;
    hostBitmapInit(&image, picture.width, picture.height, 24);
    if (hostBitmapAllocate(&image, 1) != HOST_OK) {
        free(picture.rgb);
        return 1;
    }
    image.xResolution = image.yResolution = info.XResolution > 0 ? info.XResolution : 72;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t *out = image.pixels + (size_t)y * (size_t)image.bytesPerLine;
        const uint8_t *in = picture.rgb + (size_t)y * (size_t)picture.width * 3;
        for (int32_t i = 0; i < picture.width * 3; ++i) out[i] = (uint8_t)(255 - in[i]);
    }
    free(picture.rgb);

    SaveRequest save = {0};
    save.FileName = argv[2];
    save.Bitmap = &image;
    save.BitsPerPixel = 24;
    save.BeginConversion = beginConversion;
    save.GetConvertedRow = getConvertedRow;
    save.EndConversion = endConversion;
    status = fltSave(&save);
    hostBitmapFree(&image);
    if (status != FLT_SUCCESS) {
        fprintf(stderr, "%s: save failed with status %d\n", argv[2], status);
        return 1;
    }
    printf("%s: %d x %d, saved its negative as %s\n", argv[1], info.Width, info.Height, argv[2]);
    return 0;
}
