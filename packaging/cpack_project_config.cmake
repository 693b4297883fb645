# Read by cpack before it makes a package. CPack finds the programs with file and works out
# the Debian package's dependencies from them with dpkg-shlibdeps; without either it only
# warns and makes a package that depends on none of the libraries the program links, which
# then does not start where they are missing. So it is refused.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(zarvik_missing "")
    find_program(ZARVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT ZARVIK_DPKG_SHLIBDEPS)
        list(APPEND zarvik_missing "dpkg-shlibdeps (package dpkg-dev)")
    endif()
    find_program(ZARVIK_FILE file)
    if(NOT ZARVIK_FILE)
        list(APPEND zarvik_missing "file (package file)")
    endif()
    if(zarvik_missing)
        list(JOIN zarvik_missing " and " zarvik_missing)
        message(FATAL_ERROR "Cannot make the Debian package without ${zarvik_missing}: they "
            "work out the libraries it depends on, and without them it would depend on none. "
            "Install them with `sudo apt-get install dpkg-dev file` (or `bash scripts/deps.sh "
            "--tests`).")
    endif()
endif()
