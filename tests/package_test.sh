#!/usr/bin/env bash
# Builds the package a user installs from BUILD_DIR, unpacks it the way the
# user's system would, and records and shows values with the unpacked
# programs.
#   package_test.sh deb BUILD_DIR   the Debian package, programs run from PATH
#   package_test.sh zip BUILD_DIR   the Windows zip, programs run by TALLY_LAUNCHER
set -uo pipefail

kind=$1
build_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package test ($kind): FAIL: $*" >&2
  exit 1
}

# Compares a file with the bytes printf makes of `expected_format`.
expect_bytes() {
  local what=$1 actual=$2 expected_format=$3
  # shellcheck disable=SC2059
  printf "$expected_format" >"$scratch/expected"
  cmp -s "$scratch/expected" "$actual" ||
    fail "$what: expected $(od -An -c "$scratch/expected" | tr -s ' \n' ' '), got $(od -An -c "$actual" | tr -s ' \n' ' ')"
}

"${CPACK:-cpack}" --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }

root=$scratch/root
case $kind in
  deb)
    packages=("$scratch"/package/tally_*.deb)
    [[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "expected one tally_*.deb, found: ${packages[*]}"
    package=${packages[0]}
    [[ $(dpkg-deb -f "$package" Package) == tally ]] || fail "the package is not named tally"
    # apt must accept the file as it is; the simulation changes nothing.
    apt-get install --simulate "$package" >"$scratch/apt.log" 2>&1 ||
      { cat "$scratch/apt.log" >&2; fail "apt-get would not install $package"; }
    dpkg-deb -x "$package" "$root" || fail "dpkg-deb could not unpack $package"
    for file in usr/bin/Tallywrite usr/bin/Tallyread usr/share/man/man1/Tallywrite.1 \
                usr/share/man/man1/Tallyread.1 usr/share/doc/tally/README.md usr/share/doc/tally/LICENSE; do
      [[ -f $root/$file ]] || fail "the package holds no /$file"
    done
    command -v man >/dev/null || fail "man is not installed (man-db, groff-base)"
    export LC_ALL=C.UTF-8  # no locale warnings from man to mistake for the page's
    for page in Tallywrite Tallyread; do
      [[ $(MANPATH=$root/usr/share/man man -w "$page" 2>&1) == "$root/usr/share/man/man1/$page.1" ]] ||
        fail "man does not find the page $page"
      warnings=$(man --warnings -l "$root/usr/share/man/man1/$page.1" 2>&1 >/dev/null)
      [[ -z $warnings ]] || fail "man page $page renders with warnings: $warnings"
    done
    export PATH=$root/usr/bin:$PATH
    [[ $(command -v Tallywrite) == "$root/usr/bin/Tallywrite" ]] || fail "Tallywrite is not found on PATH"
    write=(Tallywrite)
    read=(Tallyread)
    ;;
  zip)
    packages=("$scratch"/package/tally-*-win32.zip)
    [[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "expected one tally-*-win32.zip, found: ${packages[*]}"
    package=${packages[0]}
    mkdir "$root" || fail "no scratch root"
    (cd "$root" && "${CMAKE:-cmake}" -E tar xf "$package") || fail "could not unpack $package"
    folder=$root/$(basename "$package" .zip)
    contents=$(cd "$root" && find . -type f | sort | tr '\n' ' ')
    expected_contents=$(for file in LICENSE.txt README.txt Tallyread.exe Tallywrite.exe; do
                          printf './%s/%s ' "$(basename "$folder")" "$file"; done)
    [[ $contents == "$expected_contents" ]] ||
      fail "the zip holds $contents instead of $expected_contents"
    for text in README.txt LICENSE.txt; do
      [[ $(grep -c $'\r$' "$folder/$text") -eq $(wc -l <"$folder/$text") && $(tail -c 1 "$folder/$text") == "" ]] ||
        fail "$text has lines that don't end with CR LF"
    done
    # As the note says: a console in the unpacked folder, the programs by name.
    work=$folder
    write=("${TALLY_LAUNCHER:?names the program that runs Windows programs}" Tallywrite.exe)
    read=("$TALLY_LAUNCHER" Tallyread.exe)
    ;;
  *) fail "unknown package kind '$kind'" ;;
esac

work=${work:-$scratch/work}
mkdir -p "$work" || fail "no working directory"
cd "$work" || fail "no working directory"

printf '12\n-7\n100\n101\n' | "${write[@]}" >"$scratch/write.out" 2>"$scratch/write.err"
status=$?
[[ $status -eq 0 ]] || fail "Tallywrite exited with $status: $(cat "$scratch/write.err")"
expect_bytes "Tallywrite's output" "$scratch/write.out" ''
expect_bytes "mereni.txt" mereni.txt '12\r\n-7\r\n100\r\n'

"${read[@]}" </dev/null >"$scratch/read.out" 2>"$scratch/read.err"
status=$?
[[ $status -eq 0 ]] || fail "Tallyread exited with $status: $(cat "$scratch/read.err")"
expect_bytes "Tallyread's output" "$scratch/read.out" '12\r\n-7\r\n100\r\n'

echo "package test ($kind): the packaged programs record and show 12, -7 and 100"
