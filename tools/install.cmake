# cmake --install: the Linux programs, the manual page, the DOS programs and
# the systemd units as examples. difplot keeps its library beside it, where
# it looks for it, and is linked into bin.
include(GNUInstallDirs)
install(TARGETS krondal krondalb dorpsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(KRONDAL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/krondal)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/difplot DESTINATION ${KRONDAL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/difplotlib DESTINATION ${KRONDAL_LIBDIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
file(RELATIVE_PATH KRONDAL_DIFPLOT /${CMAKE_INSTALL_BINDIR} /${KRONDAL_LIBDIR}/difplot)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
file(CREATE_LINK \"${KRONDAL_DIFPLOT}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/difplot\" SYMBOLIC)")

install(FILES ${CMAKE_SOURCE_DIR}/krondal.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/krondalb.1 ".so man1/krondal.1\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/krondalb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(DOS_BUILD)
  install(FILES ${DOS_OUT}/KRONDAL.COM ${DOS_OUT}/KRONDALB.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/krondal/dos)
endif()

# The service runs the programs where this install put them.
set(KRONDAL_UNITS ${CMAKE_INSTALL_DATADIR}/krondal/systemd)
install(FILES ${CMAKE_SOURCE_DIR}/tools/systemd/krondal.timer DESTINATION ${KRONDAL_UNITS})
install(CODE "set(KRONDAL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
configure_file(\"${CMAKE_SOURCE_DIR}/tools/systemd/krondal.service.in\"
               \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KRONDAL_UNITS}/krondal.service\" @ONLY)
message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KRONDAL_UNITS}/krondal.service\")")
