# SPDX-License-Identifier: MIT
#
# The package stage of scripts/test, which sources this file and provides
# check, built, $jobs and $launcher. It builds the Debian packages in their
# own build folder (build-package: the build stage's compiler settings
# without tests and benchmarks, so the compiler cache serves it), checks them
# with lintian and against the installation they are made from, installs
# them into this machine with apt-get, runs the installed programs from
# /usr/bin with a clean environment, builds the examples against
# libravlo-dev, then removes the packages and checks that nothing of them
# is left on disk. Installing needs root: the stage runs apt-get directly as
# root, else through sudo when it asks for no password.
# shellcheck disable=SC2154 # jobs, launcher, passed, failed: set by scripts/test

package_build=build-package

# The packages' files: plain files and links, without the folders, as
# absolute paths one a line, sorted.
package_files() {
  dpkg-deb --fsys-tarfile "$1" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$' | sort
}

# Every file the build installs is in exactly one of the packages, and
# nothing else is: an install rule without a package's component would
# otherwise be left out without a word.
package_contents_complete() {
  local scratch=$1
  shift
  DESTDIR=$scratch/all cmake --install "$package_build" >/dev/null || return 1
  (cd "$scratch/all" && find . ! -type d | sed 's|^\.||' | sort) >"$scratch/installed.txt"
  local deb lists=()
  for deb in "$@"; do
    package_files "$deb" >"$scratch/$(basename "$deb").txt"
    lists+=("$scratch/$(basename "$deb").txt")
  done
  local both
  both=$(sort "${lists[@]}" | uniq -d)
  if [[ -n $both ]]; then
    echo "package: in two packages: $both" >&2
    return 1
  fi
  sort "${lists[@]}" >"$scratch/packaged.txt"
  if ! diff -u "$scratch/installed.txt" "$scratch/packaged.txt" >&2; then
    echo "package: the packages hold other files than the build installs (- only installed, + only packaged)" >&2
    return 1
  fi
}

# No binary of the packages looks for libraries through a run path (they lie
# in the system's library folder), and no file names the checkout or its
# build folders.
package_free_of_build_tree() {
  local scratch=$1
  shift
  local deb elf found=0
  for deb in "$@"; do
    dpkg-deb -x "$deb" "$scratch/unpacked"
  done
  while IFS= read -r elf; do
    if readelf -d "$elf" | grep -E '\((RPATH|RUNPATH)\)' >&2; then
      echo "package: ${elf#"$scratch/unpacked"} has a run path" >&2
      found=1
    fi
  done < <(find "$scratch/unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
  if grep -rlF "$PWD/" "$scratch/unpacked" >&2; then
    echo "package: the files above name the checkout $PWD" >&2
    found=1
  fi
  return "$found"
}

# `ravlo --version` prints the packages' upstream version.
package_version_shown() {
  local version=$1 shown
  shown=$(env -i PATH=/usr/bin:/bin /usr/bin/ravlo --version) || return 1
  echo "$shown"
  [[ $shown == *"$version"* ]] || { echo "package: ravlo --version does not show $version" >&2; return 1; }
}

package_render() {
  local scratch=$1
  cp samples/ravlo-demo.mp3 "$scratch/song.mp3"
  env -i PATH=/usr/bin:/bin HOME="$scratch" /usr/bin/ravlo render "$scratch/song.mp3" \
    -o "$scratch/wave.png" || return 1
  [[ $(head -c 8 "$scratch/wave.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    { echo "package: ravlo render wrote no PNG" >&2; return 1; }
}

# RavloDemo finds its data relative to /usr/bin: on first start it copies
# the bundled sample from /usr/share/ravlo/RavloDemo into its data folder.
package_demo_data_found() {
  local scratch=$1
  local copy=$scratch/data/RavloDemo/ravlo-demo.mp3
  env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_DATA_HOME="$scratch/data" \
    QT_QPA_PLATFORM=offscreen /usr/bin/RavloDemo &
  local pid=$! status=0
  # The copy is made before the window shows, and the program takes
  # termination requests once it has shown it (SIGTERM among the signals it
  # catches): asked then, it closes its window and ends with status 0.
  # A minute without a window is a hang, not a slow start.
  local mask limit=$((SECONDS + 60))
  while mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null); do
    [[ -n $mask ]] && ((16#$mask >> 14 & 1)) && break
    ((SECONDS < limit)) || break
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" || status=$?
  ((status == 0)) || { echo "package: RavloDemo ended with status $status" >&2; return 1; }
  cmp -s "$copy" /usr/share/ravlo/RavloDemo/ravlo-demo.mp3 ||
    { echo "package: RavloDemo did not find its bundled sample from /usr/bin" >&2; return 1; }
}

# What the packages installed is gone again, but for folders other packages
# own too (/usr, /usr/share/doc...).
package_removed_cleanly() {
  local listed=$1 path left=0
  while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    if [[ -d $path && ! -L $path ]] && dpkg -S "$path" >/dev/null 2>&1; then
      continue
    fi
    echo "package: left behind: $path" >&2
    left=1
  done <"$listed"
  return "$left"
}

stage_package() {
  echo "== Debian packages"
  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      as_root=(false)
    fi
  fi
  built cmake -S . -B "$package_build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLO_WERROR=ON -DRAVLO_SANITIZE= -DRAVLO_BUILD_GUI=ON \
    -DRAVLO_BUILD_TESTS=OFF -DRAVLO_BUILD_BENCHMARKS=OFF -DRAVLO_BUILD_FUZZERS=OFF -DRAVLO_BUILD_DOCS=ON \
    "${launcher[@]}" || return 0
  built cmake --build "$package_build" -j "$jobs" || return 0
  rm -rf "$package_build/packages"
  built env -C "$package_build" cpack -G DEB || return 0
  # The programs, the development files and one package per shared library
  # (libbass<interface version>, libquilletdialogs<soversion>).
  local runtime dev libraries debs names
  runtime=$(echo "$package_build"/packages/ravlo_*.deb)
  dev=$(echo "$package_build"/packages/libravlo-dev_*.deb)
  libraries=("$package_build"/packages/libbass[0-9]*.deb "$package_build"/packages/libquilletdialogs[0-9]*.deb)
  built test -f "$runtime" -a -f "$dev" -a -f "${libraries[0]}" -a -f "${libraries[1]}" || return 0
  debs=("$runtime" "$dev" "${libraries[@]}")
  names=()
  local deb
  for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
  done
  # libravlo-dev stands on the libraries alone, not on the Qt programs.
  check bash -c '! dpkg-deb -f "$1" Depends | grep -qE "(^|, )ravlo( |,|$)"' _ "$dev"
  local version
  version=$(dpkg-deb -f "$runtime" Version)
  version=${version%-*}

  local scratch
  scratch=$(mktemp -d)
  echo "-- lintian"
  check lintian --fail-on error "${debs[@]}"
  echo "-- the packages hold what the build installs, nothing of the build tree"
  check package_contents_complete "$scratch" "${debs[@]}"
  check package_free_of_build_tree "$scratch" "${debs[@]}"

  echo "-- apt-get install"
  if [[ ${as_root[0]:-} == false ]]; then
    echo "scripts/test: installing the packages needs root, or sudo that asks no password" >&2
    failed=$((failed + 1))
    rm -rf "$scratch"
    return 0
  fi
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  local absolute=()
  for deb in "${debs[@]}"; do
    absolute+=("$PWD/$deb")
  done
  if "${apt[@]}" install -y "${absolute[@]}"; then
    passed=$((passed + 1))
  else
    echo "scripts/test: apt-get could not install the packages" >&2
    failed=$((failed + 1))
    # Whatever did get installed goes again.
    "${apt[@]}" remove -y --purge "${names[@]}" >/dev/null 2>&1 || true
    rm -rf "$scratch"
    return 0
  fi
  dpkg -L "${names[@]}" | sort -u >"$scratch/listed.txt"

  echo "-- the installed programs from /usr/bin"
  check package_version_shown "$version"
  check package_render "$scratch"
  check package_demo_data_found "$scratch"
  local x11=(env -i PATH=/usr/bin:/bin HOME="$scratch" PYTHONPATH="$PWD/scripts"
    PYTHONDONTWRITEBYTECODE=1)
  check "${x11[@]}" demo/app/tests/run-under-xvfb.sh /usr/bin/RavloDemo
  check "${x11[@]}" scripts/check-tester-x11 /usr/bin/QuilletTester
  echo "-- the API reference in libravlo-dev, every public member documented"
  check test -f /usr/share/doc/libravlo-dev/html/index.html
  check bash -c '[[ ! -s $1 ]] || { cat "$1" >&2; false; }' _ "$package_build/docs/warnings.txt"
  echo "-- the examples against libravlo-dev"
  check env -i PATH=/usr/bin:/bin HOME="$scratch" \
    examples/build-and-run.sh /usr "$scratch/examples" samples/tagged.mp3 \
    /usr/share/doc/libravlo-dev/examples

  echo "-- apt-get remove --purge"
  check "${apt[@]}" remove -y --purge "${names[@]}"
  check package_removed_cleanly "$scratch/listed.txt"
  rm -rf "$scratch"
}
