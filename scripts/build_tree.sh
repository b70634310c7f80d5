# A build tree made for another folder (the checkout was copied or moved with it): CMake refuses to
# configure it ("CMakeCache.txt directory ... is different"). Sourced, not run.
#
#   forget_other_folders_cache SOURCE_DIR BUILD_DIR
#
# When BUILD_DIR's cache was made for another source or build folder, deletes its CMakeCache.txt and
# CMakeFiles/ so that the next configure starts afresh, and says so in one line.
forget_other_folders_cache() {
  local source=$1 build=$2 cache="$2/CMakeCache.txt" home cachedir
  [[ -f "$cache" ]] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  cachedir=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [[ "$(realpath -m "$home")" == "$(realpath -m "$source")" &&
        "$(realpath -m "$cachedir")" == "$(realpath -m "$build")" ]]; then
    return 0
  fi
  echo "$build was configured in ${cachedir:-another folder} for ${home:-another source}: clearing its CMake cache and configuring afresh."
  rm -rf "$cache" "$build/CMakeFiles"
}
