# 65816 programs under tests/firmware are assembled with ca65 into ROM images
# and raw binaries; no ROM of the real machine is ever used.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

set(QOR_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware)
file(MAKE_DIRECTORY ${QOR_FIRMWARE_DIR})
add_custom_target(firmware ALL)
# The shared pieces that programs .include: a change rebuilds them all.
file(GLOB QOR_FIRMWARE_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/firmware/*.inc)

# qor_firmware(<name> <source.s> <linker.cfg>) -> ${QOR_FIRMWARE_DIR}/<name>.bin
function(qor_firmware name source cfg)
  set(obj ${QOR_FIRMWARE_DIR}/${name}.o)
  set(out ${QOR_FIRMWARE_DIR}/${name}.bin)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CA65} --cpu 65816 -I ${CMAKE_SOURCE_DIR}/tests/firmware -o ${obj} ${source}
    COMMAND ${LD65} -C ${cfg} -o ${out} ${obj}
    DEPENDS ${source} ${cfg} ${QOR_FIRMWARE_INCLUDES}
    COMMENT "Assembling firmware ${name}"
    VERBATIM)
  add_custom_target(firmware_${name} DEPENDS ${out})
  add_dependencies(firmware firmware_${name})
endfunction()

# qor_firmware_rom(<name> <source.s>) -> <name>_rom01.bin (131072 bytes) and
# <name>_rom03.bin (262144 bytes). The code is linked for $D000-$FFFF of the
# top ROM bank, which the reset mapping shows in bank $00.
function(qor_firmware_rom name source)
  qor_firmware(${name}_rom01 ${source} ${CMAKE_SOURCE_DIR}/tests/firmware/rom01.cfg)
  qor_firmware(${name}_rom03 ${source} ${CMAKE_SOURCE_DIR}/tests/firmware/rom03.cfg)
endfunction()
