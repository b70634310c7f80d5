# Shared set-up of scripts/run and scripts/test: installs what is missing, configures and builds.
# Sourced, not run. BUILD_DIR and CMAKE_EXTRA may be set by the caller; TRIVELM_WERROR=ON (as CI sets it)
# makes every compiler warning an error. BUILD_TARGETS names the targets to build (all of them when unset).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-"$ROOT/build"}

source "$ROOT/scripts/install_packages.sh"
source "$ROOT/scripts/build_tree.sh"

configure_and_build() {
  forget_other_folders_cache "$ROOT" "$BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${TRIVELM_WERROR:-OFF} ${CMAKE_EXTRA:-}
  local targets=()
  [[ -n "${BUILD_TARGETS:-}" ]] && targets=(--target $BUILD_TARGETS)
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}

install_list "$ROOT/scripts/packages.txt"
configure_and_build
