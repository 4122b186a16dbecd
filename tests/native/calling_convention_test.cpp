// The Windows x64 convention makes xmm6 to xmm15 non-volatile: a caller may keep values there
// across any export. A small assembly thunk fills them with a pattern, calls mc_iir_set_lowpass
// (with garbage in the upper halves of the float32 parameters' registers) and reads them back.
#include "tests/native/native_test_support.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <mira/audio_basics.h>

#if defined(_WIN32) && defined(__x86_64__)

extern "C" void mira_test_call_design_keeping_xmm(void* design, mc_handle filter, const uint8_t* pattern,
                                                  uint8_t* after);

// rcx = design export, rdx = filter, r8 = 160 bytes loaded into xmm6..xmm15, r9 = 160 bytes read
// back from them after the call. The caller's own xmm6..xmm15 are saved and restored around it.
__asm__(R"(
    .text
    .globl mira_test_call_design_keeping_xmm
mira_test_call_design_keeping_xmm:
    .intel_syntax noprefix
    push rbx
    push rsi
    push rdi
    sub rsp, 192
    mov rbx, rcx
    mov rsi, r8
    mov rdi, r9
    movdqu [rsp+32], xmm6
    movdqu [rsp+48], xmm7
    movdqu [rsp+64], xmm8
    movdqu [rsp+80], xmm9
    movdqu [rsp+96], xmm10
    movdqu [rsp+112], xmm11
    movdqu [rsp+128], xmm12
    movdqu [rsp+144], xmm13
    movdqu [rsp+160], xmm14
    movdqu [rsp+176], xmm15
    movdqu xmm6, [rsi]
    movdqu xmm7, [rsi+16]
    movdqu xmm8, [rsi+32]
    movdqu xmm9, [rsi+48]
    movdqu xmm10, [rsi+64]
    movdqu xmm11, [rsi+80]
    movdqu xmm12, [rsi+96]
    movdqu xmm13, [rsi+112]
    movdqu xmm14, [rsi+128]
    movdqu xmm15, [rsi+144]
    mov rcx, rdx
    movabs rdx, 0xDEADBEEF473B8000
    movabs r8, 0xFFFFFFFF447A0000
    movabs r9, 0x123456783F34FDF4
    call rbx
    movdqu [rdi], xmm6
    movdqu [rdi+16], xmm7
    movdqu [rdi+32], xmm8
    movdqu [rdi+48], xmm9
    movdqu [rdi+64], xmm10
    movdqu [rdi+80], xmm11
    movdqu [rdi+96], xmm12
    movdqu [rdi+112], xmm13
    movdqu [rdi+128], xmm14
    movdqu [rdi+144], xmm15
    movdqu xmm6, [rsp+32]
    movdqu xmm7, [rsp+48]
    movdqu xmm8, [rsp+64]
    movdqu xmm9, [rsp+80]
    movdqu xmm10, [rsp+96]
    movdqu xmm11, [rsp+112]
    movdqu xmm12, [rsp+128]
    movdqu xmm13, [rsp+144]
    movdqu xmm14, [rsp+160]
    movdqu xmm15, [rsp+176]
    add rsp, 192
    pop rdi
    pop rsi
    pop rbx
    ret
    .att_syntax prefix
)");

TEST(CallingConvention, NonVolatileVectorRegistersSurviveADesign) {
    uint8_t pattern[160];
    uint8_t after[160];
    for (int i = 0; i < 160; ++i) {
        pattern[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    }
    std::memset(after, 0, sizeof after);
    const mc_handle filter = mc_iir_create();
    ASSERT_NE(filter, 0u);
    mira_test_call_design_keeping_xmm(reinterpret_cast<void*>(&mc_iir_set_lowpass), filter, pattern, after);
    EXPECT_EQ(std::memcmp(pattern, after, sizeof pattern), 0);
    // The call happened, with only the low halves of its float32 registers read: 48 kHz, 1 kHz, Q 0.707.
    EXPECT_EQ(mc_iir_coeff(filter, 0), 0x3B80526Fu);
    mc_iir_destroy(filter);
}

#else

TEST(CallingConvention, NonVolatileVectorRegistersSurviveADesign) {
    GTEST_SKIP() << "the System V convention has no non-volatile vector registers";
}

#endif
