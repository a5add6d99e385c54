# Shared by scripts/run and scripts/test (sourced, not run): installs the
# Debian packages that the build and the tests need, and configures and
# builds one CMake tree.

QOR_PACKAGES=(cmake g++ liballegro4-dev libsdl2-dev cc65 libgtest-dev xvfb xdotool x11-apps
              pkg-config clang libclang-rt-14-dev)

# Installs what is missing: as root through apt-get; otherwise prints the
# one command to run and fails.
qor_install_packages() {
    local missing=() pkg
    for pkg in "${QOR_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update && apt-get install -y "${missing[@]}"
}

# qor_build <build dir> <cmake options...>
qor_build() {
    local dir=$1
    shift
    cmake -S "$QOR_ROOT" -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"
}

# The fuzz tree (build/fuzz): clang with libFuzzer; only the fuzz targets.
qor_build_fuzz() {
    local dir=$QOR_ROOT/build/fuzz
    CC=clang CXX=clang++ cmake -S "$QOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DQOR_FUZZ=ON -DQOR_TESTS=OFF &&
        cmake --build "$dir" --target fuzz_all -j "$(nproc)"
}
