# The UI's fonts: subsets cut at build time to what the texts need, embedded with their licence
# texts. The Latin and display faces come from scripts/fetch-deps (.deps/fonts), the CJK faces
# from fonts-noto-cjk, the symbols from fonts-dejavu-core; pyftsubset (fonttools) cuts them.
# The check fails the build naming each key whose translation holds a character no face of its
# language covers.
find_program(PYFTSUBSET pyftsubset REQUIRED)
set(font_deps ${CMAKE_SOURCE_DIR}/.deps/fonts)
set(rajdhani_semibold ${font_deps}/rajdhani/600SemiBold/Rajdhani_600SemiBold.ttf)
set(rajdhani_bold ${font_deps}/rajdhani/700Bold/Rajdhani_700Bold.ttf)
set(orbitron_regular ${font_deps}/orbitron/400Regular/Orbitron_400Regular.ttf)
set(cjk_regular /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc)
set(cjk_bold /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)
set(dejavu /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
foreach(f ${rajdhani_semibold} ${rajdhani_bold} ${orbitron_regular})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "fonts: ${f} is missing: run scripts/fetch-deps")
  endif()
endforeach()
foreach(f ${cjk_regular} ${cjk_bold} ${dejavu})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "fonts: ${f} is missing: install fonts-noto-cjk and fonts-dejavu-core (scripts/setup)")
  endif()
endforeach()

set(font_out ${CMAKE_BINARY_DIR}/tools/fonts)
file(MAKE_DIRECTORY ${font_out})
set(lang_tables ${CMAKE_SOURCE_DIR}/src/app/lang/tables)
set(font_langs de es fr ja ko zh)
set(table_args)
set(table_files)
foreach(code ${font_langs})
  list(APPEND table_args ${code}:${lang_tables}/${code}.txt)
  list(APPEND table_files ${lang_tables}/${code}.txt)
endforeach()

# What each subset must hold; the lists change only when the texts need other characters.
set(font_lists ${font_out}/cjk-ja.txt ${font_out}/cjk-ko.txt ${font_out}/cjk-zh.txt ${font_out}/symbols.txt)
add_custom_command(
  OUTPUT ${font_out}/plan.stamp
  BYPRODUCTS ${font_lists}
  COMMAND kor_fontpack plan ${font_out} ${lang_tables}/keys.txt ${rajdhani_semibold} ${table_args}
  COMMAND ${CMAKE_COMMAND} -E touch ${font_out}/plan.stamp
  DEPENDS kor_fontpack ${lang_tables}/keys.txt ${table_files} ${rajdhani_semibold}
  COMMENT "Listing the characters the fonts must hold"
  VERBATIM)

set(font_files)
# subset(OUT SOURCE INDEX UNICODES_ARG [LIST])
function(kor_subset out source index what)
  set(list_dep)
  if(ARGN)
    set(list_dep ${ARGN} ${font_out}/plan.stamp)
  endif()
  add_custom_command(
    OUTPUT ${font_out}/${out}
    COMMAND ${PYFTSUBSET} ${source} --font-number=${index} ${what} --no-hinting --desubroutinize
            --layout-features= --name-IDs=0,1,2,3,4,5,6,13,14 --output-file=${font_out}/${out}
    DEPENDS ${source} ${list_dep}
    COMMENT "Cutting the font subset ${out}"
    VERBATIM)
  set(font_files ${font_files} ${font_out}/${out} PARENT_SCOPE)
endfunction()

set(latin_range --unicodes=U+0020-007E,U+00A0-017F,U+2000-206F,U+20AC,U+2122,U+2212,U+25CC)
kor_subset(rajdhani.ttf ${rajdhani_semibold} 0 ${latin_range})
kor_subset(rajdhani-bold.ttf ${rajdhani_bold} 0 ${latin_range})
kor_subset(symbols.ttf ${dejavu} 0 --unicodes-file=${font_out}/symbols.txt ${font_out}/symbols.txt)
set(cjk_index_ja 0)
set(cjk_index_ko 1)
set(cjk_index_zh 2)
foreach(code ja ko zh)
  kor_subset(cjk-${code}.otf ${cjk_regular} ${cjk_index_${code}} --unicodes-file=${font_out}/cjk-${code}.txt
             ${font_out}/cjk-${code}.txt)
  kor_subset(cjk-${code}-bold.otf ${cjk_bold} ${cjk_index_${code}} --unicodes-file=${font_out}/cjk-${code}.txt
             ${font_out}/cjk-${code}.txt)
endforeach()
# Noto Sans CJK has no U+25FB: the squares come from DejaVu Sans.
kor_subset(box.ttf ${dejavu} 0 --unicodes=U+25A1,U+25FB)
kor_subset(name-ja.otf ${cjk_bold} 0 --text=日本語)
kor_subset(name-ko.otf ${cjk_bold} 1 --text=한국어)
kor_subset(name-zh.otf ${cjk_bold} 2 --text=简体中文)

# Orbitron's licence reserves its name: it is embedded whole, not cut.
add_custom_command(
  OUTPUT ${font_out}/orbitron.ttf ${font_out}/LICENSES.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${orbitron_regular} ${font_out}/orbitron.ttf
  COMMAND ${CMAKE_COMMAND} -E cat ${font_deps}/rajdhani/LICENSE_FONT ${font_deps}/orbitron/LICENSE_FONT
          /usr/share/doc/fonts-noto-cjk/copyright /usr/share/doc/fonts-dejavu-core/copyright > ${font_out}/LICENSES.txt
  DEPENDS ${orbitron_regular} ${font_deps}/rajdhani/LICENSE_FONT ${font_deps}/orbitron/LICENSE_FONT
  COMMENT "Copying Orbitron and the fonts' licences"
  VERBATIM)
list(APPEND font_files ${font_out}/orbitron.ttf ${font_out}/LICENSES.txt)

set(common_faces ${font_out}/rajdhani.ttf,${font_out}/box.ttf,${font_out}/name-ja.otf,${font_out}/name-ko.otf,${font_out}/name-zh.otf,${font_out}/symbols.ttf)
set(check_args)
foreach(code ${font_langs})
  if(code STREQUAL "ja" OR code STREQUAL "ko" OR code STREQUAL "zh")
    list(APPEND check_args ${code}:${lang_tables}/${code}.txt:${font_out}/cjk-${code}.otf)
  else()
    list(APPEND check_args ${code}:${lang_tables}/${code}.txt)
  endif()
endforeach()
add_custom_command(
  OUTPUT ${font_out}/check.stamp
  COMMAND kor_fontpack check ${font_out}/check.stamp ${lang_tables}/keys.txt ${common_faces} ${check_args}
  DEPENDS kor_fontpack ${font_files} ${lang_tables}/keys.txt ${table_files}
  COMMENT "Checking every translated character against the fonts"
  VERBATIM)
add_custom_target(ui_fonts DEPENDS ${font_out}/check.stamp ${font_files})
