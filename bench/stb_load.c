/* Loads a PSD file with stb_image and discards it: the other side of the
 * whole-process load comparison. Usage: stb_load FILE */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#include <stb_image.h>

#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    int width, height, channels;
    unsigned char *pixels = stbi_load(argv[1], &width, &height, &channels, 0);
    if (!pixels) {
        fprintf(stderr, "stb_load: %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    unsigned long sum = 0;
    for (long i = 0; i < (long)width * height * channels; i += 4096) sum += pixels[i];
    stbi_image_free(pixels);
    return sum == 1 ? 3 : 0;
}
