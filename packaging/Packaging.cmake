# The Debian package: `ninja -C build package` (cpack -G DEB) makes unitscope_<version>_amd64.deb
# with the three programs, the desktop menu entry and its icons, the AppStream metainfo, the manual
# pages and the post-install step that lets the programs listen on port 67.
set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(APP_ID com.quib.Unitscope)

install(FILES ${PACKAGING_DIR}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGING_DIR}/icons/unitscope.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PACKAGING_DIR}/icons/unitscope-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME unitscope.png)
endforeach()
configure_file(${PACKAGING_DIR}/${APP_ID}.metainfo.xml ${PACKAGING_OUT}/${APP_ID}.metainfo.xml @ONLY)
install(FILES ${PACKAGING_OUT}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the changelog go compressed, as Debian wants them; gzip -n keeps the bytes the
# same from one build to the next.
function(unitscope_gzip_file source target)
    configure_file(${source} ${PACKAGING_OUT}/${target} @ONLY)
    execute_process(COMMAND gzip -9nf ${PACKAGING_OUT}/${target} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${target}")
    endif()
endfunction()
foreach(page unitscope unitscope-cli unitscope-sim)
    unitscope_gzip_file(${PACKAGING_DIR}/man/${page}.1 ${page}.1)
    install(FILES ${PACKAGING_OUT}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
unitscope_gzip_file(${PACKAGING_DIR}/changelog changelog)
install(FILES ${PACKAGING_OUT}/changelog.gz ${PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/unitscope)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME unitscope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool for networked alarm transmission units")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Unitscope finds alarm transmission units on the local network, over TCP or on
a serial cable, and reads and changes their configuration, status, logs,
firmware and wireless detector networks.

The package holds the desktop program (unitscope), its command-line twin for
scripts (unitscope-cli) and a simulator of units and serial devices for
training without hardware (unitscope-sim).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Unitscope maintainers <unitscope@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap comes from libcap2-bin; without it the install still works and says what to do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libcap2-bin)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PACKAGING_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
