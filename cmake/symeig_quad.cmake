# symeig_quad: what a test or tool that includes tests/support/quad_reference.hpp links. Its
# binary128 arithmetic is long double where that is binary128 (no library), else __float128 with
# libquadmath's sqrtq, else MPFR at 113 bits; SYMEIG_QUAD=MPFR asks for MPFR anywhere.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
set(SYMEIG_QUAD AUTO CACHE STRING "The tests' binary128 reference: AUTO or MPFR")
set_property(CACHE SYMEIG_QUAD PROPERTY STRINGS AUTO MPFR)

add_library(symeig_quad INTERFACE)
if(SYMEIG_QUAD STREQUAL "AUTO")
  check_cxx_source_compiles("#include <cfloat>
static_assert(LDBL_MANT_DIG == 113, \"long double is not binary128\");
int main() { return 0; }" SYMEIG_LONG_DOUBLE_IS_BINARY128)
  if(NOT SYMEIG_LONG_DOUBLE_IS_BINARY128)
    set(CMAKE_REQUIRED_LIBRARIES quadmath)
    check_cxx_source_compiles("extern \"C\" __float128 sqrtq(__float128);
int main() { volatile __float128 x = 2; return sqrtq(x) > 1 ? 0 : 1; }" SYMEIG_HAS_QUADMATH)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(SYMEIG_HAS_QUADMATH)
      target_link_libraries(symeig_quad INTERFACE quadmath)
    else()
      set(SYMEIG_QUAD MPFR)
    endif()
  endif()
endif()
if(SYMEIG_QUAD STREQUAL "MPFR")
  find_path(SYMEIG_MPFR_INCLUDE_DIR mpfr.h)
  find_library(SYMEIG_MPFR_LIBRARY mpfr)
  find_library(SYMEIG_GMP_LIBRARY gmp)
  if(NOT (SYMEIG_MPFR_INCLUDE_DIR AND SYMEIG_MPFR_LIBRARY AND SYMEIG_GMP_LIBRARY))
    message(FATAL_ERROR "the tests' reference needs MPFR here (neither __float128 nor a binary128 long double)")
  endif()
  target_compile_definitions(symeig_quad INTERFACE SYMEIG_QUAD_MPFR)
  target_include_directories(symeig_quad INTERFACE ${SYMEIG_MPFR_INCLUDE_DIR})
  target_link_libraries(symeig_quad INTERFACE ${SYMEIG_MPFR_LIBRARY} ${SYMEIG_GMP_LIBRARY})
endif()
