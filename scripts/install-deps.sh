#!/bin/sh
# Installs the Debian packages that a make target needs, by need:
#
#   install-deps.sh [player|package|test|bench|fuzz]...
#
#   player   building and running the player, the tools and the demo
#   package  the player's, and what CPack needs to make the .deb (make package)
#   test     the package's, and what the tests run or read (make test; make demo
#            and make tools too, as they share the tests' build folder)
#   bench    the player's, and the peers the benchmarks measure against (make bench)
#   fuzz     the player's, and clang with its fuzzer runtime (make fuzz)
#
# Without a name it installs what `make test` needs. Idempotent: packages
# already present are left alone, and apt is only asked when something is
# missing. This is the only place that names packages.
set -eu

# Building and running the player, the tools and the demo.
PACKAGES="
build-essential
cmake
ninja-build
ccache
pkg-config
git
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
lua-socket
lua-socket-dev
lua-filesystem-dev
lua-rex-pcre2-dev
libcurl4-openssl-dev
ca-certificates
libpcre2-dev
librapidxml-dev
rapidjson-dev
lld
libavformat-dev
libavcodec-dev
libavutil-dev
libswresample-dev
libogg-dev
libvorbis-dev
libopus-dev
libopusfile-dev
libasmjit-dev
libpng-dev
libwebp-dev
libswscale-dev
libjpeg62-turbo-dev
librsvg2-dev
libxml2-dev
glslang-dev
libfreetype-dev
libharfbuzz-dev
fonts-dejavu-core
libassimp-dev
libglm-dev
"

# CPack's Debian generator: dpkg-shlibdeps and the file type of what it packs.
PACKAGE_PACKAGES="
dpkg-dev
file
"

# The tests: GoogleTest, the clips ffmpeg makes, the Lua corpus under
# /usr/share/lua, shader checks, time zones, 3D models, and the checkers of
# desktop entries and AppStream metadata.
TEST_PACKAGES="
googletest
libgtest-dev
libgmock-dev
ffmpeg
lua-penlight
luarocks
lua-argparse
lua-inspect
glslang-tools
tzdata
assimp-testmodels
desktop-file-utils
appstream
"

# The benchmarks and the peers they are measured against.
BENCH_PACKAGES="
libbenchmark-dev
libluajit-5.1-dev
libtinyxml2-dev
libpugixml-dev
libcgal-dev
libopenal-dev
ffmpeg
lua-penlight
luarocks
lua-argparse
lua-inspect
"

# The fuzzers: clang's libFuzzer and sanitizer runtimes, and their seeds' sources.
FUZZ_PACKAGES="
clang
libclang-rt-14-dev
ffmpeg
assimp-testmodels
"

[ $# -gt 0 ] || set -- test
wanted="$PACKAGES"
for need in "$@"; do
    case "$need" in
    player) ;;
    package) wanted="$wanted $PACKAGE_PACKAGES" ;;
    test) wanted="$wanted $PACKAGE_PACKAGES $TEST_PACKAGES" ;;
    bench) wanted="$wanted $BENCH_PACKAGES" ;;
    fuzz) wanted="$wanted $FUZZ_PACKAGES" ;;
    *)
        echo "install-deps: unknown need '$need' (player, package, test, bench or fuzz)" >&2
        exit 2
        ;;
    esac
done

missing=""
for p in $wanted; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# The package's test resolves what the .deb depends on against Debian's
# package lists, which a fresh machine may not have fetched yet.
lists=yes
case " $* " in
*" test "*) ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 || lists=no ;;
esac

if [ -z "$missing" ] && [ "$lists" = yes ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
