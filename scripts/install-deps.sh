#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this project needs and the machine
# lacks. Usage: install-deps.sh [build|test|windows|m32|bench] ...
set -euo pipefail

want=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libpng-dev zlib1g-dev libdeflate-dev libcli11-dev nlohmann-json3-dev)
for group in "$@"; do
  case "$group" in
    build) ;;
    test) want+=(clang libclang-rt-14-dev imagemagick python3 python3-psd-tools python3-numpy python3-pil binutils) ;;
    windows) want+=(g++-mingw-w64-i686 googletest wine wine32) ;;
    # 32-bit Linux builds: the multilib compilers (with their 32-bit sanitizer
    # runtimes), GoogleTest's sources and the i386 libpng, zlib and libdeflate.
    m32) want+=(gcc-multilib g++-multilib googletest libpng-dev:i386 zlib1g-dev:i386 libdeflate-dev:i386) ;;
    bench) want+=(hyperfine libstb-dev imagemagick time) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  name=$pkg
  [ "$pkg" = wine32 ] && name=wine32:i386
  if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$name")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
for pkg in "${missing[@]}"; do
  if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
done
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
