// The DOC chip through its GLU registers, checked against rules written out
// case by case and against an independent model of the chip; the sound
// output over the sound layer's test double.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/mem.h"
#include "devices/sound.h"
#include "devices/sound_internal.h"
#include "tests/support/fake_audio.h"
#include "tests/support/log_capture.h"
#include "tests/support/mem_fixture.h"

namespace {

using qor_test::fake_audio;

// The time snd_clock reports, in milliseconds. It moves only when a test adds to it, so a timeout
// cannot depend on the speed of the host.
int fake_now;
int fake_clock() { return fake_now; }

// Looks at the DOC's own bit alone, so an interrupt raised by another source cannot pass for one
// from the chip.
bool doc_irq() { return (cpu_irq_sources & CPU_IRQ_DOC) != 0; }

// The machine with memory and sound started; `sound` chooses snd_enabled.
class Sound : public qor_test::MemTest {
protected:
    void SetUp() override { start_sound(0); }
    void TearDown() override {
        // Runs only while started_ is set. A test that shuts the sound down itself clears the
        // flag, so that shutdown does not run twice.
        if (started_) qor_test::capture_stdout([] { snd_shutdown(); });
        snd_clock = saved_clock_;
        cpu_clear_irq();
        MemTest::TearDown();
    }

    void start_sound(int sound) {
        // A test may call start_sound again, for instance once per case. The running sound is shut
        // down first, so its voices and blocks are released before the fake's record of them is
        // reset.
        if (started_) qor_test::capture_stdout([] { snd_shutdown(); });
        MemTest::SetUp();
        qor_test::fake_audio_reset();
        saved_clock_ = snd_clock;
        snd_clock = fake_clock;
        fake_now = 1000;
        // Must be set before snd_init, which decides there whether to open the output at all.
        snd_enabled = sound;
        log_ = qor_test::capture_stdout([] { snd_init(); });
        cpu_clear_irq();
        // The reset comes after the initialisation and leaves two oscillators enabled, an empty
        // interrupt queue and an empty sample buffer, the state from which the tests start.
        snd_reset();
        started_ = true;
    }

    // The GLU through processor stores and loads in bank $E0's I/O page.
    static void reg_write(int r, int v) {
        // Control 0 points the data port at the DOC registers and leaves the address alone after
        // each access. With $60 the same port reaches sound RAM and the address moves on.
        io_wr(0x3C, 0x00);
        io_wr(0x3E, uint8_t(r));
        io_wr(0x3D, uint8_t(v));
    }
    // The data port returns a latch that the previous read loaded. The first read fetches register
    // r into the latch and its result is dropped; the second one returns it.
    static int reg_read(int r) {
        io_wr(0x3C, 0x00);
        io_wr(0x3E, uint8_t(r));
        io_rd(0x3D);
        return io_rd(0x3D);
    }
    // Writes the array directly, so neither the GLU address nor an oscillator's position changes.
    // The range must stay within the 64K of sound RAM.
    static void ram_fill(int addr, int count, uint8_t v) { std::memset(snd_ram + addr, v, size_t(count)); }
    // An oscillator's registers; control last, as software sets it going.
    static void osc(int n, int freq, int volume, int wave_page, int size, int res, int control) {
        // The 16-bit frequency is split over two registers: 2048 is $0800, so $00+n gets $00 and
        // $20+n gets $08.
        reg_write(0x00 + n, freq & 0xFF);
        reg_write(0x20 + n, freq >> 8);
        reg_write(0x40 + n, volume);
        reg_write(0x80 + n, wave_page);
        // Table size goes in bits 3 to 5 and resolution in bits 0 to 2: size 2 with resolution 3
        // gives $13.
        reg_write(0xC0 + n, (size << 3) | res);
        reg_write(0xA0 + n, control);
    }
    // Advances the chip by one sample. A caller that only wants the steps or one side can leave
    // the pointers null.
    static void mix(int* l = nullptr, int* r = nullptr) {
        int a, b;
        snd_mix_sample(&a, &b);
        if (l) *l = a;
        if (r) *r = b;
    }
    // Pops through register $E0 with the latch's delay: the oscillator of
    // the popped interrupt, or -1.
    static int read_irq() {
        io_wr(0x3C, 0x00);
        io_wr(0x3E, 0xE0);
        // One read is enough, and a second would pop another interrupt: loading the latch does the
        // pop. The value is then taken from the register array, because the read itself still
        // returns the old latch.
        io_rd(0x3D);
        const int v = snd_doc_regs[0xE0];
        // Bit 7 set means nothing was waiting. Otherwise bits 1 to 5 hold the oscillator: a value
        // of 3 gives (3 >> 1) & 31 = 1.
        return (v & 0x80) ? -1 : (v >> 1) & 31;
    }

    std::string log_;
    // Tells start_sound and TearDown whether there is a sound system to shut down.
    bool started_ = false;
    int (*saved_clock_)() = nullptr;
};

TEST_F(Sound, TheLatchAnswersOneReadLate) {
    reg_write(0x40, 0x77);
    reg_write(0x41, 0x11);
    EXPECT_EQ(reg_read(0x41), 0x11);
    // Changing the address does not reload the latch, which still holds $11 from reg_read.
    io_wr(0x3E, 0x40);
    EXPECT_EQ(io_rd(0x3D), 0x11) << "the first read returns the old latch";
    EXPECT_EQ(io_rd(0x3D), 0x77);
}

TEST_F(Sound, Control60FillsSoundRamWithAutoIncrementSeenInBankEA) {
    io_wr(0x3C, 0x60);
    io_wr(0x3E, 0x34);
    io_wr(0x3F, 0x12);
    for (uint8_t v : {0xA1, 0xB2, 0xC3, 0xD4}) io_wr(0x3D, v);
    // Four writes moved the address from $1234 to $1238. The address registers read back the moved
    // value, not the one that was written.
    EXPECT_EQ(io_rd(0x3E), 0x38);
    EXPECT_EQ(io_rd(0x3F), 0x12);
    const uint8_t want[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(snd_ram[0x1234 + k], want[k]);
        EXPECT_EQ(rd(0xEA1234u + uint32_t(k)), want[k]);
    }
    wr(0xEA0010, 0x5A);
    EXPECT_EQ(snd_ram[0x0010], 0x5A) << "the processor writes sound RAM as plain memory";
    io_wr(0x3E, 0x10);
    io_wr(0x3F, 0x00);
    io_rd(0x3D);
    EXPECT_EQ(io_rd(0x3D), 0x5A);
}

TEST_F(Sound, TheAddressWrapsFromFFFFToZero) {
    io_wr(0x3C, 0x60);
    io_wr(0x3E, 0xFF);
    io_wr(0x3F, 0xFF);
    // The first byte lands at $FFFF and the second at $0000, after which the address stands at
    // $0001.
    io_wr(0x3D, 0x42);
    io_wr(0x3D, 0x43);
    EXPECT_EQ(snd_ram[0xFFFF], 0x42);
    EXPECT_EQ(snd_ram[0x0000], 0x43);
    EXPECT_EQ(io_rd(0x3E), 0x01);
    EXPECT_EQ(io_rd(0x3F), 0x00);
}

TEST_F(Sound, AFreeRunningOscillatorQueuesAnInterruptAtEveryWrap) {
    ram_fill(0, 256, 0x90);
    // 2^(17+0) / 2048 = 64 steps per pass of the table.
    osc(0, 2048, 10, 0, 0, 0, 0x08);
    int first = 0;
    // The frequency moves the index 4 bytes a step, so steps 1 to 64 read indexes 0 to 252 and
    // step 65 is the first to see the index fall. Five passes and one more step therefore give
    // five wraps.
    for (int step = 1; step <= 64 * 5 + 1; step++) {
        const int before = snd_irq_top;
        mix();
        if (snd_irq_top > before && !first) first = step;
    }
    EXPECT_EQ(first, 65);
    EXPECT_EQ(snd_irq_top, 5);
    EXPECT_TRUE(snd_osc_running[0]);
    EXPECT_TRUE(doc_irq());
}

TEST_F(Sound, AHigherResolutionSlowsTheWrap) {
    // The first wrap after 2^(17+3) / 1000 steps.
    ram_fill(0, 256 << 2, 0x90);
    // The index shift is 3 - 2 + 9 = 10 and the table has 1024 bytes, so a pass ends when the
    // accumulator reaches 2^20. At 1000 a step that takes 1049 additions, seen at step 1050, the
    // top of the range allowed below.
    osc(0, 1000, 10, 0, 2, 3, 0x08);
    int first = 0;
    for (int step = 1; step < 2000 && !first; step++) {
        mix();
        if (snd_irq_top) first = step;
    }
    EXPECT_GE(first, (1 << 20) / 1000);
    EXPECT_LE(first, (1 << 20) / 1000 + 2);
}

TEST_F(Sound, AOneShotOscillatorHaltsAtTheWrapWithItsHaltBitAndOneInterrupt) {
    ram_fill(0, 256, 0x90);
    // $0A is the interrupt bit $08 plus mode 1, one-shot, in bits 1 and 2.
    osc(0, 2048, 10, 0, 0, 0, 0x0A);
    // Long enough for four passes, so an oscillator that failed to halt would queue more than one
    // interrupt.
    for (int step = 0; step < 64 * 4; step++) mix();
    EXPECT_FALSE(snd_osc_running[0]);
    EXPECT_EQ(snd_doc_regs[0xA0] & 1, 1);
    EXPECT_EQ(snd_irq_top, 1);
    EXPECT_EQ(snd_osc_acc[0], 0u);
}

TEST_F(Sound, AZeroByteHaltsTheOscillatorBeforeItIsMixed) {
    ram_fill(0, 256, 0xFF);
    // A zero byte marks the end of a sound. Steps 1 to 3 read indexes 0 to 2, and the fourth step
    // meets this byte.
    snd_ram[3] = 0;
    osc(0, 0x200, 255, 0, 0, 0, 0x00);  // shift 9: one index per step
    int l, r;
    for (int step = 0; step < 3; step++) {
        mix(&l, &r);
        // Sample bytes are centred on 128, so $FF counts as 127 and is then multiplied by the
        // volume.
        EXPECT_EQ(l, 127 * 255) << "step " << step;
    }
    mix(&l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_FALSE(snd_osc_running[0]);
    EXPECT_EQ(snd_doc_regs[0xA0] & 1, 1);
}

TEST_F(Sound, TheRightChannelTakesChannelBit0) {
    ram_fill(0, 256, 0xFF);
    osc(0, 512, 255, 0, 0, 0, 0x10);
    // $20 selects channel 2, whose bit 0 is clear, so this oscillator belongs on the left. Only
    // the lowest channel bit decides the side.
    osc(1, 512, 100, 0, 0, 0, 0x20);
    int l, r;
    mix(&l, &r);
    EXPECT_EQ(r, 32385) << "volume 255 and sample $FF";
    EXPECT_EQ(l, 127 * 100);
}

TEST_F(Sound, SwapAnEvenOscillatorsHaltStartsItsPartnerInTheSameCall) {
    ram_fill(0, 256, 0xC0);
    osc(1, 512, 1, 0, 0, 0, 0x07);  // swap, halted
    osc(0, 512, 2, 0, 0, 0, 0x06);  // swap, running
    // Placed at index 2, so oscillator 0 mixes two samples, each (192 - 128) * 2, before it halts.
    snd_ram[2] = 0;
    int l;
    mix(&l);
    mix(&l);
    EXPECT_EQ(l, 64 * 2);
    // Oscillators are stepped in rising order. Number 1 has not had its turn when number 0 halts,
    // so it plays its first byte in this very call and no silent sample lies between them.
    mix(&l);  // oscillator 0 reads the zero byte, oscillator 1 starts
    EXPECT_FALSE(snd_osc_running[0]);
    EXPECT_TRUE(snd_osc_running[1]);
    EXPECT_EQ(snd_doc_regs[0xA1] & 1, 0);
    EXPECT_EQ(l, 64 * 1) << "the partner above is stepped in the same call";
}

TEST_F(Sound, SwapAnOddOscillatorsHaltStartsTheOneBelowAtTheNextCall) {
    ram_fill(0, 256, 0xC0);
    snd_ram[1] = 0;
    osc(0, 512, 2, 0, 0, 0, 0x07);
    osc(1, 512, 1, 0, 0, 0, 0x06);
    EXPECT_FALSE(snd_osc_running[0]);
    int l;
    mix(&l);
    mix(&l);  // oscillator 1 halts on the zero byte
    EXPECT_FALSE(snd_osc_running[1]);
    EXPECT_TRUE(snd_osc_running[0]);
    // Oscillator 0 had already been passed over when number 1 halted, so this call is silent and
    // oscillator 0 is first heard in the next one.
    EXPECT_EQ(l, 0);
    mix(&l);
    EXPECT_EQ(l, 64 * 2);
}

TEST_F(Sound, SyncARunningEvenOscillatorStartsItsOddPartner) {
    // $05 is mode 2, sync, with the halt bit set. Writing $04 to the even partner clears only the
    // halt bit there, and that alone must start this one.
    reg_write(0xA1, 0x05);
    EXPECT_FALSE(snd_osc_running[1]);
    reg_write(0xA0, 0x04);
    EXPECT_TRUE(snd_osc_running[1]);
    EXPECT_EQ(snd_doc_regs[0xA1] & 1, 0);
}

TEST_F(Sound, EnablingStartsOddOscillatorsByTheirOwnAndThePreviousMode) {
    // Oscillators 0-7 halted: 1 free, 3 one-shot, 5 sync after sync,
    // 7 sync after free; 9 is swap.
    const int modes[10] = {0, 0, 0, 1, 2, 2, 0, 2, 0, 3};
    // Writes each mode with the halt bit set, which also stops oscillators 0 and 1 that the reset
    // had started.
    for (int n = 0; n < 10; n++) reg_write(0xA0 + n, (modes[n] << 1) | 1);
    for (int n = 0; n < 10; n++) EXPECT_FALSE(snd_osc_running[n]) << n;
    // The register holds the count less one, shifted left by one: 9 << 1 enables 10 oscillators.
    reg_write(0xE1, 9 << 1);
    EXPECT_EQ(snd_osc_count, 10);
    // Even oscillators start whatever their mode. Of the odd ones, 7 stays halted because its sync
    // mode follows a free-running 6, and 9 because swap waits for its partner to halt.
    const int want[10] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 0};
    for (int n = 0; n < 10; n++) {
        EXPECT_EQ(snd_osc_running[n], want[n]) << n;
        EXPECT_EQ(snd_doc_regs[0xA0 + n] & 1, 1 - want[n]) << n;
    }
    EXPECT_FALSE(snd_osc_running[10]) << "beyond the count nothing starts";
}

TEST_F(Sound, E1Of3EEnables32Oscillators) {
    reg_write(0xE1, 0x3E);
    EXPECT_EQ(snd_osc_count, 32);
    for (int n = 0; n < 32; n += 2) EXPECT_TRUE(snd_osc_running[n]) << n;
}

TEST_F(Sound, AControlWriteRestartsTheOscillatorAtIndex0) {
    // The bytes run from $81 to $C0, so none is zero to halt the oscillator, and index 0 alone
    // among the first ten holds $81.
    for (int k = 0; k < 256; k++) snd_ram[k] = uint8_t(0x81 + (k & 0x3F));
    osc(0, 512, 1, 0, 0, 0, 0x00);
    for (int step = 0; step < 10; step++) mix();
    // Ten steps at one index each have read indexes 0 to 9.
    EXPECT_EQ(snd_osc_last[0], 9u);
    reg_write(0xA0, 0x00);
    EXPECT_EQ(snd_osc_acc[0], 0u);
    int l;
    mix(&l);
    // Byte $81 gives 129 - 128 = 1 at volume 1, which shows that the table is read from its start
    // again.
    EXPECT_EQ(l, 1);
}

TEST_F(Sound, TwoInterruptsInOneStepPopTheHigherFirstAndReleaseTheLineWhenEmptied) {
    ram_fill(0, 256, 0x90);
    osc(0, 2048, 1, 0, 0, 0, 0x0A);
    osc(1, 2048, 1, 0, 0, 0, 0x0A);
    // Both oscillators wrap at step 65. Number 0 is stepped first, so number 1 ends up on top of
    // the stack and is popped first.
    for (int step = 0; step < 65; step++) mix();
    ASSERT_EQ(snd_irq_top, 2);
    EXPECT_TRUE(doc_irq());
    // The line is held once for the whole queue, not once for each interrupt, so it drops only
    // with the last pop.
    EXPECT_EQ(cpu_irq_lines, 1);
    EXPECT_EQ(read_irq(), 1);
    EXPECT_TRUE(doc_irq());
    EXPECT_EQ(read_irq(), 0);
    EXPECT_FALSE(doc_irq());
    EXPECT_EQ(cpu_irq_lines, 0);
    EXPECT_EQ(read_irq(), -1);
    EXPECT_EQ(snd_doc_regs[0xE0] & 0x80, 0x80);
}

TEST_F(Sound, TheLineComesBackForAQueuedInterruptAfterAProcessorResetClearedIt) {
    ram_fill(0, 256, 0x90);
    osc(0, 2048, 1, 0, 0, 0, 0x08);
    for (int step = 0; step < 65; step++) mix();
    // Clears the processor's side only; the chip still has one interrupt queued.
    cpu_clear_irq();
    // The next wrap raises the line although the queue was not empty. Raising it only for the
    // first entry would leave both interrupts unseen.
    for (int step = 0; step < 64; step++) mix();
    EXPECT_EQ(snd_irq_top, 2);
    EXPECT_TRUE(doc_irq());
}

TEST_F(Sound, The257thWaitingInterruptIsDropped) {
    ram_fill(0, 256, 0x90);
    osc(0, 0xFFFF, 1, 0, 0, 0, 0x08);  // a wrap every other step
    // Gives nearly 500 wraps for a queue of 256. The extra ones must be dropped without
    // overrunning the stack.
    for (int step = 0; step < 1000; step++) mix();
    EXPECT_EQ(snd_irq_top, 256);
    int popped = 0;
    while (snd_pop_osc_irq() >= 0) popped++;
    EXPECT_EQ(popped, 256);
    EXPECT_FALSE(doc_irq());
}

TEST_F(Sound, WritesToE0And60To7FAreIgnored) {
    const int e0 = snd_doc_regs[0xE0];
    reg_write(0xE0, 0x12);
    reg_write(0x60, 0x34);
    reg_write(0x7F, 0x56);
    EXPECT_EQ(snd_doc_regs[0xE0], e0);
    EXPECT_EQ(snd_doc_regs[0x60], 0);
    EXPECT_EQ(snd_doc_regs[0x7F], 0);
    reg_write(0xE2, 0x9A);
    EXPECT_EQ(reg_read(0xE2), 0x9A) << "$E2 is plain storage";
}

TEST_F(Sound, TheWaveStartIsMaskedByTheTableSize) {
    // Page $FF is address $FF00. Size 7 is a 32K table, which must start on a multiple of its own
    // length, so the low 15 bits are cleared and $8000 remains.
    osc(5, 1, 1, 0xFF, 7, 0, 0x01);
    EXPECT_EQ(snd_osc_wave[5], snd_ram + 0x8000);
    EXPECT_EQ(snd_osc_index_mask[5], 0x7FFFu);
    osc(5, 1, 1, 0xFF, 3, 0, 0x01);
    EXPECT_EQ(snd_osc_wave[5], snd_ram + 0xF800);
    // The shift is resolution - size + 9, here 0 - 3 + 9 = 6.
    EXPECT_EQ(snd_osc_shift[5], 6);
}

TEST_F(Sound, TheSpeakerFlipsBetween0And32767OnReadsAndWrites) {
    EXPECT_EQ(snd_speaker, 0);
    io_rd(0x30);
    EXPECT_EQ(snd_speaker, 32767);
    io_wr(0x30, 0);
    EXPECT_EQ(snd_speaker, 0);
}

TEST_F(Sound, ResetPutsTheChipBackKeepingTheOtherRegistersAndSoundRam) {
    ram_fill(0x100, 16, 0x33);
    reg_write(0x05, 0x44);
    reg_write(0xA7, 0x08);
    // Enables all 32 oscillators first, so the checks after the reset can tell whether the count
    // and the halt bits really went back.
    reg_write(0xE1, 0x3E);
    io_rd(0x30);
    ram_fill(0, 256, 0x90);
    osc(0, 0xFFFF, 1, 0, 0, 0, 0x08);
    for (int step = 0; step < 10; step++) mix();
    ASSERT_TRUE(doc_irq());
    // Stands for samples waiting in the buffer, which a reset must discard.
    snd_sample_count = 7;
    snd_reset();
    EXPECT_EQ(snd_speaker, 0);
    EXPECT_EQ(snd_doc_regs[0xA0], 0);
    EXPECT_EQ(snd_doc_regs[0xA1], 0) << "enabled again by the count";
    // Oscillators beyond the count stay halted, including number 7, which was set running above.
    for (int n = 2; n < 32; n++) EXPECT_EQ(snd_doc_regs[0xA0 + n], 1) << n;
    // Bit 7 is set: no interrupt is waiting.
    EXPECT_EQ(snd_doc_regs[0xE0], 0xC1);
    EXPECT_EQ(snd_doc_regs[0xE1], 2);
    EXPECT_EQ(snd_osc_count, 2);
    EXPECT_TRUE(snd_osc_running[0]);
    EXPECT_TRUE(snd_osc_running[1]);
    EXPECT_FALSE(snd_osc_running[2]);
    EXPECT_EQ(snd_osc_acc[0], 0u);
    EXPECT_EQ(snd_irq_top, 0);
    EXPECT_FALSE(doc_irq());
    EXPECT_EQ(snd_sample_count, 0);
    EXPECT_EQ(snd_doc_regs[0x05], 0x44);
    EXPECT_EQ(snd_ram[0x100], 0x33);
}

// A plain, slow DOC written from the chip's rules: it keeps no decoded
// state and reads every field from its registers at each step.
struct model_doc {
    uint8_t ram[65536] = {};
    int reg[256] = {};
    // acc is the running position and last the index read at the step before. An index lower than
    // last is how a wrap is noticed.
    uint32_t acc[32] = {}, last[32] = {};
    std::vector<int> irqs;

    // 0 is free-running, 1 one-shot, 2 sync and 3 swap.
    int mode(int n) const { return (reg[0xA0 + n] >> 1) & 3; }
    bool running(int n) const { return !(reg[0xA0 + n] & 1); }
    int count() const { return ((reg[0xE1] >> 1) & 31) + 1; }
    void start(int n) { reg[0xA0 + n] &= ~1; }
    // With 256 entries waiting a new one is lost; the older ones keep their order.
    void queue(int n) {
        if (irqs.size() < 256) irqs.push_back(n);
    }
    // Acts for even oscillators only, so n + 1 never passes 31.
    void sync_check(int n) {
        if (n % 2 == 0 && running(n) && mode(n) == 2) start(n + 1);
    }
    void enable() {
        // Rising order matters: the sync check of an even oscillator can start the odd one after
        // it before that one's own turn comes.
        for (int n = 0; n < count(); n++) {
            if (n % 2 == 0)
                start(n);
            else if (!running(n) && (mode(n) <= 1 || (mode(n) == 2 && mode(n - 1) == 2)))
                start(n);
            sync_check(n);
        }
    }
    void reset() {
        for (int n = 0; n < 32; n++) {
            // Halted, in mode 0 and without interrupts. That mode is what lets enable() start
            // oscillator 1 at the end of the reset.
            reg[0xA0 + n] = 1;
            acc[n] = last[n] = 0;
        }
        reg[0xA0] = 0;
        reg[0xE0] = 0xC1;
        reg[0xE1] = 2;
        irqs.clear();
        // Must follow the write to $E1, since enable() takes the oscillator count from it.
        enable();
    }
    void write(int r, int v) {
        // $E0 and $60 to $7F keep their value. The register is stored before anything else,
        // because the steps below read it back.
        if (r != 0xE0 && !(r >= 0x60 && r < 0x80)) reg[r] = v;
        if (r == 0xE1) enable();
        if (r >= 0xA0 && r < 0xC0) acc[r & 31] = last[r & 31] = 0;
        // A write to any register group below $E0 repeats the sync check for the oscillator in the
        // low five bits, not only a write to its control register.
        if (r < 0xE0) sync_check(r & 31);
    }
    int pop() {
        if (irqs.empty()) return -1;
        // The newest interrupt is taken first.
        int n = irqs.back();
        irqs.pop_back();
        return n;
    }
    void halt(int n) {
        reg[0xA0 + n] |= 1;
        if (reg[0xA0 + n] & 8) queue(n);
        acc[n] = last[n] = 0;
        // An odd oscillator hands over to the one below and an even one to the one above. The
        // partner may lie beyond the count: it is then marked as running but not stepped.
        if (mode(n) == 3) start(n % 2 ? n - 1 : n + 1);
    }
    void step(int* left, int* right) {
        *left = *right = 0;
        // The order decides when a started partner is heard: one above is still to come in this
        // loop, one below waits for the next call.
        for (int n = 0; n < count(); n++) {
            if (!running(n)) continue;
            const int size = (reg[0xC0 + n] >> 3) & 7;
            const int res = reg[0xC0 + n] & 7;
            const uint32_t len = 256u << size;
            // Clears the address bits inside the table length: page $12 with size 2 gives $1200 &
            // ~$3FF = $1000.
            const uint32_t start_addr = (uint32_t(reg[0x80 + n]) * 256u) & ~(len - 1) & 0xFFFF;
            // The shift lies between 2 and 16. A pass of the table is 2^(17 + res) accumulator
            // units, at most 2^24, so the 32-bit accumulator can overflow without disturbing the
            // index.
            const uint32_t i = (acc[n] >> (res - size + 9)) % len;
            const uint32_t freq = uint32_t(reg[n] | (reg[0x20 + n] << 8));
            int s;
            if (i < last[n]) {
                // Every mode but free-running stops at the wrap, before a byte is read, so this
                // step adds nothing to the output.
                if (mode(n) != 0) {
                    halt(n);
                    continue;
                }
                last[n] = i;
                s = ram[start_addr + i];
                if (reg[0xA0 + n] & 8) queue(n);
            } else {
                last[n] = i;
                s = ram[start_addr + i];
            }
            acc[n] += freq;
            // This comes after the wrap handling, so a free-running oscillator that wraps onto a
            // zero byte queues two interrupts, one for the wrap and one for the halt.
            if (s == 0) {
                halt(n);
                continue;
            }
            int& side = (reg[0xA0 + n] >> 4) & 1 ? *right : *left;
            side += (s - 128) * reg[0x40 + n];
        }
    }
};

TEST_F(Sound, TheChipMatchesAnIndependentModelOnRandomPrograms) {
    for (unsigned seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        start_sound(0);
        // A fixed seed repeats the same program on each run, so the seed, round and sample in a
        // failure message are enough to reach it again.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        model_doc model;
        model.reset();
        // Wave RAM with a few zeros, the same for both.
        for (int a = 0; a < 65536; a++) {
            // About one byte in 300 is zero: often enough for halts on zero bytes, rare enough for
            // oscillators to run on and wrap.
            const uint8_t v = pick(300) == 0 ? 0 : uint8_t(1 + pick(255));
            snd_ram[a] = model.ram[a] = v;
        }
        // Sends the same write to both chips. It calls the GLU functions directly instead of going
        // through processor stores.
        auto write = [&](int r, int v) {
            snd_wr_control(0, 0);
            snd_wr_addr_lo(r, 0);
            snd_wr_data(v, 0);
            model.write(r, v);
        };
        long samples = 0, interrupts = 0;
        for (int round = 0; round < 400; round++) {
            const int what = pick(10);
            const int n = pick(32);
            if (what < 6) {
                switch (pick(6)) {
                case 0: write(0x00 + n, pick(256)); break;
                // The high byte stays below 16 three times out of four, which keeps most passes
                // long; the rest cover the full frequency range.
                case 1: write(0x20 + n, pick(4) == 0 ? pick(256) : pick(16)); break;
                case 2: write(0x40 + n, pick(256)); break;
                case 3: write(0x80 + n, pick(256)); break;
                case 4: write(0xC0 + n, pick(64)); break;
                default: write(0xA0 + n, pick(256)); break;
                }
            } else if (what == 6) {
                write(0xE1, pick(64));
            } else if (what == 7) {
                // Pop a few through register $E0, latch delay and all.
                for (int k = pick(4); k > 0; k--) {
                    snd_wr_control(0, 0);
                    snd_wr_addr_lo(0xE0, 0);
                    // The returned latch is ignored. Loading it pops the interrupt and leaves the
                    // answer in register $E0, which is compared next.
                    snd_rd_data(0, 0);
                    const int want = model.pop();
                    const int got = snd_doc_regs[0xE0];
                    if (want < 0)
                        ASSERT_EQ(got & 0x80, 0x80) << "round " << round;
                    else
                        ASSERT_EQ(got, want * 2 + 1) << "round " << round;
                    interrupts += want >= 0;
                }
            } else {
                for (int k = 1 + pick(400); k > 0; k--) {
                    int l, r, ml, mr;
                    snd_mix_sample(&l, &r);
                    model.step(&ml, &mr);
                    ASSERT_EQ(l, ml) << "round " << round << " sample " << samples;
                    ASSERT_EQ(r, mr) << "round " << round << " sample " << samples;
                    samples++;
                }
                ASSERT_EQ(snd_irq_top, int(model.irqs.size())) << "round " << round;
                // Compares the whole stack, so an interrupt queued in the wrong order shows before
                // it is popped.
                for (int k = 0; k < snd_irq_top; k++) ASSERT_EQ(snd_irq_stack[k], model.irqs[size_t(k)]);
                ASSERT_EQ(doc_irq(), !model.irqs.empty());
            }
            // Stepping changes the halt bits by itself, through wraps, zero bytes, sync and swap,
            // so the control registers are checked in every round.
            for (int r = 0xA0; r < 0xC0; r++) ASSERT_EQ(snd_doc_regs[r], model.reg[r]) << "register " << r;
        }
        // Guards against a program that tests nothing. About 80 rounds in 400 mix some 200 samples
        // each, near 16000 in all.
        EXPECT_GT(samples, 10000);
        EXPECT_GT(interrupts, 0) << "the programs should reach some interrupts";
    }
}

// The output over the test double.

class SoundOutput : public Sound {
protected:
    void SetUp() override { start_sound(1); }

    // Wave RAM whose bytes all mix to 0: oscillators 0 and 1 run for ever,
    // so their accumulators count the steps.
    static void steady_chip() {
        // $80 is the centre value, 128 - 128 = 0, and it is not the zero byte that would halt an
        // oscillator.
        ram_fill(0, 256, 0x80);
        reg_write(0x00, 0x00);
        // The frequency becomes $0100, so each step adds 256 to the accumulator and steps() gets
        // the count by dividing by 256.
        reg_write(0x20, 0x01);
        reg_write(0xA0, 0x00);
    }
    static uint32_t steps() { return snd_osc_acc[0] / 256; }
    static void ticks(int n) {
        for (int k = 0; k < n; k++) snd_tick();
    }
    // Ticks until the buffer is full and the next tick offers it.
    static void fill_buffer() { ticks(SND_CHUNK - snd_sample_count); }
    // The three priming chunks and the fourth buffer, which starts the voices.
    static void start_voices() {
        for (int chunk = 0; chunk < 4; chunk++) {
            fill_buffer();
            // The tick that finds the buffer full offers it to the output. If it is taken, the
            // same tick then puts its own sample into the emptied buffer.
            snd_tick();
        }
    }
};

TEST_F(SoundOutput, OpeningLogsTheDeviceAndPreparesBothBlocks) {
    EXPECT_EQ(log_,
              "\nInitializing sound system\n"
              "    - Initialzing sound driver: Using fake Done.\n"
              "    - Sound output is at 28000 Hz.\n");
    EXPECT_EQ(snd_rate, 28000);
    EXPECT_TRUE(snd_output_open);
    const std::vector<std::string> want = {
        "init",         "open",         "name",        "create_data", "create_data", "open_voices",
        "create_voice", "volume 64",    "panning 0",   "frequency 28000",
        "create_voice", "volume 64",    "panning 255", "frequency 28000",
        "write_data",   "write_data"};
    // The order is part of the check: both blocks exist before the voices, and both are filled
    // before anything plays.
    EXPECT_EQ(fake_audio().calls, want);
    ASSERT_EQ(fake_audio().device.size(), 2u);
    for (const auto& block : fake_audio().device) {
        ASSERT_EQ(block.size(), size_t(SND_BLOCK));
        for (uint8_t b : block) ASSERT_EQ(b, 0x80);
    }
}

TEST_F(SoundOutput, ThreeChunksPrimeTheFourthStartsTheVoices) {
    steady_chip();
    io_rd(0x30);  // speaker on: every byte becomes 31
    for (int chunk = 1; chunk <= 3; chunk++) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        fill_buffer();
        const uint32_t before = steps();
        snd_tick();
        EXPECT_EQ(steps(), before + 1) << "a priming chunk is written at once";
        // The sample made by the tick that wrote the chunk is already the first of the next one.
        EXPECT_EQ(snd_sample_count, 1);
        EXPECT_EQ(fake_audio().playing, 0);
    }
    for (const auto& block : fake_audio().device)
        for (uint8_t b : block) ASSERT_EQ(b, 31);
    // Three chunks of 2000 fill the 6000-byte blocks, so the write position is back at the start.
    EXPECT_EQ(snd_out_pos, 0);

    fill_buffer();
    const uint32_t before = steps();
    snd_tick();
    EXPECT_EQ(fake_audio().playing, 2);
    EXPECT_EQ(fake_audio().calls[fake_audio().calls.size() - 2], "play 0") << "left first";
    EXPECT_EQ(fake_audio().calls.back(), "play 1");
    // The buffer is still full after the voices start, so there is no room for another sample and
    // the chip must not step.
    EXPECT_EQ(steps(), before) << "the fourth call writes nothing and the tick makes no sample";
    EXPECT_EQ(snd_sample_count, SND_CHUNK);
    EXPECT_EQ(snd_out_calls, 4);
}

TEST_F(SoundOutput, AChunkWaitsWhileThePositionIsStrictlyInsideIt) {
    struct position_case {
        int out_pos, position;
        bool written;
    };
    // The edges count as outside. With the chunk at 2000, positions 2000 and 4000 let it be
    // written, while 2001 and 3999 hold it back.
    const std::vector<position_case> cases = {
        {0, 0, true},       {0, 1, false},     {0, 1999, false}, {0, 2000, true},  {0, 5999, true},
        {2000, 2000, true}, {2000, 2001, false}, {2000, 3999, false}, {2000, 4000, true}, {2000, 100, true},
        {4000, 4000, true}, {4000, 4500, false}, {4000, 0, true},
    };
    steady_chip();
    start_voices();
    ASSERT_EQ(snd_out_calls, 4);
    // The rule once the voices have moved off the start of the blocks.
    fake_audio().position = 1;
    // This tick reads position 1, inside chunk 0, so nothing is written, but the output has now
    // seen the position move.
    snd_tick();
    ASSERT_EQ(snd_out_pos, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("out_pos " + std::to_string(c.out_pos) + " position " + std::to_string(c.position));
        snd_out_pos = c.out_pos;
        fake_audio().position = c.position;
        // Some time passes in each case, though all of them together stay far below the second
        // that counts as a stall.
        fake_now += 10;
        // Makes no tick when the case before was held back, since its chunk still fills the
        // buffer.
        fill_buffer();
        const uint32_t before = steps();
        const long reads = fake_audio().positions;
        snd_tick();
        EXPECT_EQ(fake_audio().positions, reads + 1);
        EXPECT_EQ(steps(), before + (c.written ? 1 : 0));
        // The write position moves by one chunk and wraps at the block's end: 4000 goes to 0.
        EXPECT_EQ(snd_out_pos, c.written ? (c.out_pos + 2000) % 6000 : c.out_pos);
    }
}

TEST_F(SoundOutput, TheFirstChunksWaitUntilTheVoicesHavePlayedThem) {
    struct read_case {
        int position;
        bool written;
        int out_pos_after;
    };
    // Right after the start the position reads 0, the start of chunk 0,
    // which has not played yet. Once the position has moved, one at the
    // write position no longer blocks.
    const std::vector<read_case> reads = {
        {0, false, 0},      {0, false, 0},       {512, false, 0},    {1999, false, 0},
        {2048, true, 2000}, {2048, false, 2000}, {4000, true, 4000}, {4000, true, 0},
    };
    // The second round shows that a new opening forgets that the position had moved before;
    // otherwise its first reading of 0 would let chunk 0 be overwritten unplayed.
    for (const char* opening : {"first opening", "opened again"}) {
        SCOPED_TRACE(opening);
        start_sound(1);
        steady_chip();
        start_voices();
        ASSERT_EQ(fake_audio().playing, 2);
        for (const auto& c : reads) {
            SCOPED_TRACE("position " + std::to_string(c.position));
            fake_audio().position = c.position;
            fake_now += 10;
            fill_buffer();
            const uint32_t before = steps();
            snd_tick();
            EXPECT_EQ(steps(), before + (c.written ? 1 : 0));
            EXPECT_EQ(snd_out_pos, c.out_pos_after);
        }
    }
}

TEST_F(SoundOutput, SumsBecomeClampedBytes) {
    struct byte_case {
        int sum;
        uint8_t byte;
    };
    // Sums are divided by 1024 and rounded down, not towards zero: -1 gives -1 ($FF) and -1025
    // gives -2 ($FE). Results outside -128 to 127 are clamped, so 131072, which would be 128,
    // gives $7F.
    for (const auto& c : std::vector<byte_case>{{0, 0x00},        {1023, 0x00},      {1024, 0x01},
                                                {-1, 0xFF},       {-1024, 0xFF},     {-1025, 0xFE},
                                                {32767, 31},      {32385, 31},       {-32640, 0xE0},
                                                {130047, 0x7E},   {131072, 0x7F},    {5 * 32385 + 32767, 0x7F},
                                                {-131072, 0x80},  {-131073, 0x80},   {-5 * 32640, 0x80}}) {
        SCOPED_TRACE("sum " + std::to_string(c.sum));
        EXPECT_EQ(snd_output_byte(c.sum), c.byte);
    }
    // And the bytes in the blocks: left and right sums of one sample each.
    int samples[SND_CHUNK][2];
    for (int k = 0; k < SND_CHUNK; k++) {
        // Runs from -200000 to 199800, through both clamps and zero. The right side is the
        // negative of the left, so swapped channels would show.
        samples[k][0] = (k - 1000) * 200;
        samples[k][1] = -samples[k][0];
    }
    ASSERT_EQ(snd_write_output(samples, SND_CHUNK), SND_CHUNK);
    for (int k = 0; k < SND_CHUNK; k++) {
        ASSERT_EQ(fake_audio().device[0][size_t(k)], snd_output_byte(samples[k][0])) << k;
        ASSERT_EQ(fake_audio().device[1][size_t(k)], snd_output_byte(samples[k][1])) << k;
    }
}

TEST_F(SoundOutput, ShutdownReleasesVoicesBlocksAndDevice) {
    qor_test::capture_stdout([] { snd_shutdown(); });
    // Keeps TearDown from shutting down a second time.
    started_ = false;
    EXPECT_EQ(fake_audio().count("stop_voice"), 2);
    EXPECT_EQ(fake_audio().count("destroy_voice"), 2);
    EXPECT_EQ(fake_audio().count("destroy_data"), 2);
    EXPECT_EQ(fake_audio().calls.back(), "close");
    // Counts what is still allocated in the fake, so a block released twice or left behind would
    // show even if the number of calls looked right.
    EXPECT_EQ(fake_audio().live_blocks, 0);
    EXPECT_EQ(fake_audio().live_voices, 0);
    EXPECT_FALSE(fake_audio().open);
}

// While the output is closed the chip keeps the device's pace from the
// ticks, 28000 steps in 31440, with its interrupts, and the buffer never
// holds more than a chunk.
void expect_closed_pace() {
    std::memset(snd_ram, 0x90, 256);
    // Uses the GLU functions directly, since this helper stands outside the fixture and has no
    // access to its reg_write.
    auto set = [](int r, int v) {
        snd_wr_control(0, 0);
        snd_wr_addr_lo(r, 0);
        snd_wr_data(v, 0);
    };
    set(0x00, 1);  // oscillator 0: frequency 1, so its accumulator counts the steps
    set(0x20, 0);
    set(0xA0, 0x00);
    set(0x01, 0);  // oscillator 1: a wrap every 64 steps, with interrupts
    set(0x21, 0x08);
    set(0xA1, 0x08);
    const int calls = int(fake_audio().calls.size());
    // One second of ticks. The step count comes out exact only over a whole second, as 28000 does
    // not divide evenly into 31440 ticks.
    for (int k = 0; k < SND_TICKS_PER_SECOND; k++) {
        snd_tick();
        ASSERT_LE(snd_sample_count, SND_CHUNK);
    }
    EXPECT_EQ(snd_osc_acc[0], 28000u);
    // Oscillator 1 wraps over 400 times in this second, more than the queue holds, so the test
    // asks only that interrupts arrive.
    EXPECT_GT(snd_irq_top, 0);
    EXPECT_TRUE(doc_irq());
    EXPECT_EQ(int(fake_audio().calls.size()), calls) << "no layer call while closed";
}

TEST_F(Sound, WithoutSoundTheChipKeepsThePaceAndNoLayerCallIsMade) {
    EXPECT_EQ(log_, "\nInitializing sound system\n    - SOUND OUTPUT DISABLED.\n");
    EXPECT_EQ(snd_rate, 0);
    expect_closed_pace();
    qor_test::capture_stdout([] { snd_shutdown(); });
    started_ = false;
    // Checked after the shutdown, so closing an output that was not opened makes no layer call
    // either.
    EXPECT_TRUE(fake_audio().calls.empty());
    EXPECT_EQ(fake_audio().updates, 0);
    EXPECT_EQ(fake_audio().positions, 0);
}

TEST_F(Sound, AFailedOpeningLeavesSoundOffAndReleasesWhatItOpened) {
    struct failure_case {
        const char* name;
        // Sets up the fault in the fake. It has to run after the fake's reset, which would wipe
        // it, and before snd_init.
        std::function<void()> arrange;
        std::string text;
    };
    const std::vector<failure_case> cases = {
        {"the device does not open",
         [] {
             fake_audio().open_error = 3;
             fake_audio().error_text = "Audio target 'nowhere' not available";
         },
         "ERROR: Audio target 'nowhere' not available\n"},
        {"a long error text is cut to 79 characters",
         [] {
             fake_audio().open_error = 1;
             fake_audio().error_text = std::string(100, 'x');
         },
         "ERROR: " + std::string(79, 'x') + "\n"},
        {"mono", [] { fake_audio().obtained = {0, 8, 28000}; }, "Sound card can't do 8-bit stereo @ 28000 Hz!\n"},
        {"a lower rate", [] { fake_audio().obtained = {1, 8, 22050}; },
         "Sound card can't do 8-bit stereo @ 28000 Hz!\n"},
        {"16 bits", [] { fake_audio().obtained = {1, 16, 28000}; }, "Sound card can't do 8-bit stereo @ 28000 Hz!\n"},
        {"the right block", [] { fake_audio().fail_create_data = 2; }, "Couldn't create SEAL audio datablock.\n"},
        {"the left block", [] { fake_audio().fail_create_data = 1; }, "Couldn't create SEAL audio datablock.\n"},
        {"a voice",
         [] {
             fake_audio().fail_create_voice = 2;
             fake_audio().error_text = "no free voice";
         },
         "ERROR: no free voice\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts a fresh machine with the output disabled, so the second snd_init below is the
        // only one that meets the fault.
        start_sound(0);
        qor_test::fake_audio_reset();
        c.arrange();
        snd_enabled = 1;
        const std::string log = qor_test::capture_stdout([] { snd_init(); });
        snd_reset();
        EXPECT_EQ(log, "\nInitializing sound system\n    - Initialzing sound driver: " + c.text +
                           "    - Sound output is off: the machine runs without sound.\n");
        EXPECT_EQ(snd_rate, 0);
        EXPECT_FALSE(snd_output_open);
        // The layer is closed in every case, even when the device itself did not open.
        EXPECT_EQ(fake_audio().calls.back(), "close");
        EXPECT_EQ(fake_audio().live_blocks, 0);
        EXPECT_EQ(fake_audio().live_voices, 0);
        EXPECT_FALSE(fake_audio().open);
        // A failed opening must leave the chip running as if sound had been disabled from the
        // start.
        expect_closed_pace();
    }
}

TEST_F(SoundOutput, ALostDeviceIsClosedAndTheChipGoesOn) {
    struct lost_case {
        const char* name;
        std::function<void()> lose;
        // With 0 the clock stands still, so the loss can come only from the layer's report. With 1
        // a full second passes within the 2000 ticks allowed below.
        int ms_per_tick;
        std::string line;
    };
    const std::vector<lost_case> cases = {
        {"the layer reports the device stopped",
         [] {
             fake_audio().lost = 1;
             fake_audio().error_text = "Device unplugged";
         },
         0, "    - Sound output lost: Device unplugged\n"},
        {"the position stands inside the next chunk for a second",
         [] { fake_audio().position = 1; }, 1,
         "    - Sound output lost: the play position stopped for a second\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_sound(1);
        steady_chip();
        for (int chunk = 0; chunk < 4; chunk++) {
            fill_buffer();
            snd_tick();
        }
        ASSERT_EQ(fake_audio().playing, 2);
        c.lose();
        fill_buffer();
        const std::string log = qor_test::capture_stdout([&] {
            // Stops as soon as the output closes; the limit keeps a loss that goes unnoticed from
            // looping for ever.
            for (int k = 0; k < 2000 && snd_output_open; k++) {
                fake_now += c.ms_per_tick;
                snd_tick();
            }
        });
        // The whole captured text is compared, so the loss must be reported exactly once.
        EXPECT_EQ(log, c.line);
        EXPECT_FALSE(snd_output_open);
        EXPECT_EQ(fake_audio().calls.back(), "close");
        EXPECT_EQ(fake_audio().playing, 0);
        EXPECT_EQ(fake_audio().live_blocks, 0);
        expect_closed_pace();
    }
}

TEST_F(SoundOutput, APositionReadAfterALongPauseIsNoStall) {
    steady_chip();
    for (int chunk = 0; chunk < 4; chunk++) {
        fill_buffer();
        snd_tick();
    }
    fake_audio().position = 1;  // inside the chunk at 0
    fill_buffer();
    // The machine held by long host actions: a reading every two seconds
    // finds the position where it was, which is no sign of a stall.
    const std::string log = qor_test::capture_stdout([] {
        for (int k = 0; k < 5; k++) {
            // Ten seconds pass in all with the position unmoved, yet only five readings are made.
            // Time between readings that lie far apart must not add up to a stall.
            fake_now += 2000;
            snd_tick();
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(snd_output_open);
    // Beyond the end of the waiting chunk, which covers 0 to 1999, so the next tick can write it.
    fake_audio().position = 2500;
    snd_tick();
    EXPECT_EQ(snd_sample_count, 1) << "the chunk goes once the position has left it";
}

}  // namespace
