#!/bin/sh
# Installs every Debian package that the build, the player and the tests need.
# Idempotent: packages already present are left alone, and apt is only asked
# when something is missing. This is the only place that names packages.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
ccache
pkg-config
git
googletest
libgtest-dev
libgmock-dev
libbenchmark-dev
zlib1g-dev
libdeflate-dev
nettle-dev
libsdl2-dev
libx11-dev
libepoxy-dev
xvfb
xauth
weston
libgl1-mesa-dri
libbox2d-dev
antlr4
libantlr4-runtime-dev
default-jre-headless
lua5.4
liblua5.4-dev
libluajit-5.1-dev
lua-socket
lua-socket-dev
lua-filesystem-dev
lua-rex-pcre2-dev
lua-penlight
luarocks
lua-argparse
lua-inspect
libcurl4-openssl-dev
ca-certificates
libpcre2-dev
librapidxml-dev
libtinyxml2-dev
rapidjson-dev
clang
lld
libclang-rt-14-dev
libavformat-dev
libavcodec-dev
libavutil-dev
libswresample-dev
libogg-dev
libvorbis-dev
libopus-dev
libopusfile-dev
ffmpeg
libopenal-dev
libasmjit-dev
libcgal-dev
libpng-dev
libwebp-dev
libswscale-dev
libjpeg62-turbo-dev
librsvg2-dev
libxml2-dev
glslang-dev
glslang-tools
libfreetype-dev
libharfbuzz-dev
fonts-dejavu-core
libassimp-dev
libglm-dev
tzdata
assimp-testmodels
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
