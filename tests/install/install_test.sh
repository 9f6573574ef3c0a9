#!/bin/bash
# Installs the build into a fresh prefix, runs the installed psdtool, and builds
# and runs the example host against the installed package, once with
# pkg-config and once with find_package.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR C_COMPILER [C_FLAGS]
set -euo pipefail
build=$1 source=$2 work=$3 cc=$4 cflags=${5:-}
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cd "$work"

# A trailing slash, as a user may type it, must not reach the .pc file's paths.
cmake --install "$build" --prefix "$prefix/" >install.log
for file in bin/psdtool include/psdfilter/psdfilter.h include/psdfilter/flt_call.h \
            include/psdfilter/host/host_kernel.h lib/pkgconfig/psdfilter.pc lib/cmake/psdfilter/psdfilterConfig.cmake; do
  [[ -e $prefix/$file ]] || { echo "install: $file is missing"; exit 1; }
done
# Nothing of ours lies loose in the shared include folder.
for file in include/psdfilter.h include/flt_call.h include/host; do
  [[ ! -e $prefix/$file ]] || { echo "install: $file is outside include/psdfilter"; exit 1; }
done

# The installed psdtool starts from anywhere and finds its libraries beside it.
(cd / && env -u LD_LIBRARY_PATH "$prefix/bin/psdtool" --version)
printf 'P6\n4 3\n255\n' >in.ppm
head -c 36 /dev/urandom >>in.ppm
"$prefix/bin/psdtool" create in.psd in.ppm
"$prefix/bin/psdtool" export in.psd original.ppm

# The negative of the original, as the example host writes it.
check_negative() {
  "$prefix/bin/psdtool" export "$1" negative.ppm
  python3 - original.ppm negative.ppm <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:])
head = len(a) - 36
ok = a[:head] == b[:head] and bytes(255 - v for v in a[head:]) == b[head:]
sys.exit(0 if ok else "the example's output is not the negative of its input")
PY
}

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The .pc file's paths are plain ones under the prefix.
expect_pc() {  # EXPECTED PKG_CONFIG_OPTION
  local got
  got=$(pkg-config "$2" psdfilter | sed 's/ *$//')
  [[ $got == "$1" ]] || { echo "install: pkg-config $2 gives '$got', not '$1'"; exit 1; }
}
expect_pc "$prefix/lib" --variable=libdir
expect_pc "-I$prefix/include" --cflags
expect_pc "-L$prefix/lib -lpsdfilter -lpsdhost_kernel -lpsdhost_imaging" --libs

# Each installed C header compiles on its own with the documented include line.
while IFS= read -r header; do
  printf '#include <psdfilter/%s>\nint main(void) { return 0; }\n' "$header" >alone.c
  # shellcheck disable=SC2046,SC2086
  "$cc" $cflags -std=c11 -Wall -Wextra -Werror -c -o alone.o alone.c $(pkg-config --cflags psdfilter) ||
    { echo "install: <psdfilter/$header> does not compile on its own"; exit 1; }
done < <(cd "$prefix/include/psdfilter" && find . -name '*.h' | sed 's|^\./||' | sort)
# shellcheck disable=SC2046,SC2086
"$cc" $cflags -std=c11 -Wall -Wextra -Werror -o negative_pc "$source/examples/psd_negative.c" \
  $(pkg-config --cflags --libs psdfilter) -Wl,-rpath,"$(pkg-config --variable=libdir psdfilter)"
./negative_pc in.psd out_pc.psd
check_negative out_pc.psd

cmake -S "$source/examples" -B example-build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$cflags" >configure.log
cmake --build example-build >build.log
example-build/psd_negative in.psd out_cmake.psd
check_negative out_cmake.psd
echo "install: psdtool, pkg-config and find_package all work from $prefix"
