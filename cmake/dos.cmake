# dos.cmake -- builds real-mode images with the host g++ -m16 and our linker script.
#
#   dos_program(NAME OUTPUT [DIR dir] [LINK_OPTIONS opt...] sources...)
#
# compiles the sources (system code, or a helper program) with the dos flags,
# links them with the dos machine (pc/dos) into DIR/OUTPUT (DIR defaults to
# DOS_OUT), prints a size report and fails when the image does not fit.  The
# target is dos_NAME.

set(DOS_DIR ${CMAKE_SOURCE_DIR}/pc/dos)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(DOS_LD ld REQUIRED)
find_program(DOS_OBJCOPY objcopy REQUIRED)
find_program(DOS_NM nm REQUIRED)

set(DOS_CXX_FLAGS
  -m16 -march=i386 -Os -g0 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-tree-loop-distribute-patterns -fcf-protection=none
  -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  --param=min-pagesize=0 -nostdinc
  -isystem${DOS_GCC_INCLUDE} -isystem${DOS_DIR}/include
  ${SYS_WARN})
set(DOS_ASM_FLAGS -m32 -g0)

function(dos_objects TARGET)
  add_library(${TARGET} OBJECT ${ARGN})
  target_include_directories(${TARGET} PRIVATE ${SYS_INCLUDE})
  target_compile_options(${TARGET} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:${DOS_ASM_FLAGS}>)
  set_target_properties(${TARGET} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endfunction()

function(dos_program NAME OUTPUT)
  cmake_parse_arguments(ARG "" "DIR" "LINK_OPTIONS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${DOS_OUT})
  endif()
  set(objs dos_${NAME}_obj)
  dos_objects(${objs} ${ARG_UNPARSED_ARGUMENTS})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.elf)
  set(img ${ARG_DIR}/${OUTPUT})
  add_custom_command(OUTPUT ${img}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIR}
    COMMAND ${DOS_LD} -m elf_i386 -nostdlib --gc-sections --no-check-sections --orphan-handling=error -T ${DOS_DIR}/dos.ld
      ${ARG_LINK_OPTIONS} -o ${elf}
      $<TARGET_OBJECTS:dos_machine> $<TARGET_OBJECTS:${objs}>
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${img}
    COMMAND ${CMAKE_COMMAND} -DNM=${DOS_NM} -DELF=${elf} -DIMG=${img}
      -P ${CMAKE_SOURCE_DIR}/cmake/dos_size.cmake
    DEPENDS dos_machine ${objs} $<TARGET_OBJECTS:dos_machine> $<TARGET_OBJECTS:${objs}>
      ${DOS_DIR}/dos.ld ${CMAKE_SOURCE_DIR}/cmake/dos_size.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${OUTPUT}")
  add_custom_target(dos_${NAME} ALL DEPENDS ${img})
endfunction()
