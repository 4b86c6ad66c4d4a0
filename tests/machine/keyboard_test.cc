/* keyboard_test.cc -- the BIOS key buffer and terminal bytes turned into key codes. */
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include "pc/pc.h"
#include "pc/sim/machine.h"

// Feeds keys into the simulated PC by four routes (pushed codes, terminal byte strings, a pipe,
// and int 16h itself) and reads them back through BIOS and DOS calls. Terminal bytes go through
// the decoder, become scan-and-character words and wait in the BIOS buffer until a read takes them
// in order. Ctrl-C as a key is found by DOS in that buffer, while the host's Ctrl-C byte arrives
// as a keyboard interrupt. Tests that use the machine reset it first, since buffer, vectors and
// the BREAK flag live in it.
TEST(Keyboard, the_16th_key_is_refused)
{
    sim_reset();
    // The BIOS ring has 16 slots and keeps one empty to tell full from empty, so 15 keys fit.
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(sim_key_push((uint16_t)(0x1E61 + i)), 0) << i;
    EXPECT_EQ(sim_key_push(0x1C0D), 1);
    struct regs r;
    memset(&r, 0, sizeof r);
    // Int 16h function 05h stores the key in CX and answers AL = 1 when the buffer is full, the
    // same refusal as the direct push.
    r.ah = 0x05;
    r.cx = 0x1C0D;
    pc_int(0x16, &r);
    EXPECT_EQ(r.al, 1);
    EXPECT_EQ(sim_key_count(), 15);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(pc_kbd_read(), 0x1E61 + i);
    EXPECT_EQ(pc_kbd_ready(), 0);
}

// The decoder reports how many bytes it used. With final 0 more bytes may follow, so an unfinished
// sequence uses 0 and waits; with final 1 a lone or broken sequence gives up its first byte as
// Esc. So ESC [ 1 9 uses 0 bytes at first, then 1 with code 011Bh, leaving the rest for later
// calls.
TEST(Keyboard, decodes_terminal_sequences)
{
    struct { const char *bytes; int final; int used; uint16_t code; } cases[] = {
        {"a", 1, 1, 0x1E61},          {"Z", 1, 1, 0x2C5A},
        {"\r", 1, 1, 0x1C0D},         {"\n", 1, 1, 0x1C0D},
        {"\r\n", 1, 2, 0x1C0D},       {"\x7f", 1, 1, 0x0E08},
        {"\x08", 1, 1, 0x0E08},       {"\x03", 1, 1, SIM_KEY_BREAK},
        {"1", 1, 1, 0x0231},          {" ", 1, 1, 0x3920},
        {"\x1b", 1, 1, 0x011B},       {"\x1b", 0, 0, 0},
        {"\x1bOP", 1, 3, 0x3B00},     {"\x1bOS", 1, 3, 0x3E00},
        {"\x1b[11~", 1, 5, 0x3B00},   {"\x1b[14~", 1, 5, 0x3E00},
        {"\x1b[15~", 1, 5, 0x3F00},   {"\x1b[19~", 1, 5, 0x4200},
        {"\x1b[21~", 1, 5, 0x4400},   {"\x1b[[A", 1, 4, 0x3B00},
        {"\x1b[[E", 1, 4, 0x3F00},    {"\x1b[A", 1, 3, 0x4800},
        {"\x1b[D", 1, 3, 0x4B00},     {"\x1bOB", 1, 3, 0x5000},
        {"\x1b[H", 1, 3, 0x4700},     {"\x1b[F", 1, 3, 0x4F00},
        {"\x1b[1~", 1, 4, 0x4700},    {"\x1b[4~", 1, 4, 0x4F00},
        {"\x1b[5~", 1, 4, 0x4900},    {"\x1b[6~", 1, 4, 0x5100},
        {"\x1b[2~", 1, 4, 0x5200},    {"\x1b[3~", 1, 4, 0x5300},
        {"\x1b[1;5C", 1, 6, 0x4D00},  {"\x1bh", 1, 2, 0x2300},
        {"\x1bH", 1, 2, 0x2300},      {"\x1bx", 1, 2, 0x2D00},
        {"\x1b[19", 0, 0, 0},         {"\x1b[19", 1, 1, 0x011B},
        {"\x1b\x1b", 1, 1, 0x011B},   {"\x1b.", 1, 1, 0x011B},
    };
    for (const auto &c : cases) {
        uint16_t code = 0xFFFF;
        int used = sim_key_decode((const uint8_t *)c.bytes, (int)strlen(c.bytes), c.final, &code);
        // The label skips a leading ESC byte so that a failure message does not send a control
        // sequence to the terminal.
        EXPECT_EQ(used, c.used) << c.bytes + (c.bytes[0] == 27);
        if (used)
            EXPECT_EQ(code, c.code) << c.bytes + (c.bytes[0] == 27);
    }
}

TEST(Keyboard, text_becomes_keys_in_order)
{
    sim_reset();
    // Ten bytes make five keys: W, F8, Alt-H, q, and a last ESC that nothing follows and so counts
    // as the Esc key.
    sim_keys_text("W\x1b[19~\x1bhq\x1b");
    ASSERT_EQ(sim_key_count(), 5);
    EXPECT_EQ(pc_kbd_read(), 0x1157);
    EXPECT_EQ(pc_kbd_read(), 0x4200);
    EXPECT_EQ(pc_kbd_read(), 0x2300);
    EXPECT_EQ(pc_kbd_read(), 0x1071);
    EXPECT_EQ(pc_kbd_read(), 0x011B);
}

// The pipe holds 41 keys, far more than the 15 the buffer takes, so reads must draw the rest from
// the pipe as room appears.
TEST(Keyboard, keys_piped_ahead_are_never_lost)
{
    sim_reset();
    sim_clock_manual(1);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    char text[41];
    for (int i = 0; i < 40; i++)
        text[i] = (char)('a' + i % 26);
    ASSERT_EQ(write(p[1], text, 40), 40);
    ASSERT_EQ(write(p[1], "\x1b[19~", 5), 5);
    // Closing the write end before reading lets the reader meet end of input after the last byte.
    close(p[1]);
    kbd_attach(p[0], 0);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(pc_kbd_read() & 0xFF, (uint16_t)text[i]) << i;
    EXPECT_EQ(pc_kbd_read(), 0x4200);
    EXPECT_EQ(pc_kbd_ready(), 0);       /* end of input: no more keys */
    close(p[0]);
}

// An extended key has character code 0, so DOS hands it out in two calls: 0, then the scan code.
TEST(Keyboard, dos_getch_splits_extended_keys_and_ctrl_c_raises_23h)
{
    static int breaks;
    struct H { static void on_break(struct regs *) { breaks++; } };
    sim_reset();
    pc_set_vector(0x23, pc_make_vector(H::on_break));
    sim_key_push(0x4200);
    // Once the first call has taken 4200h, this Ctrl-C is next in the buffer; the second call's
    // check removes it and raises int 23h, yet still returns the 42h owed.
    sim_key_push(0x2E03);
    sim_key_push(0x1E61);
    EXPECT_EQ(pc_dos_getch(), 0);
    EXPECT_EQ(pc_dos_getch(), 0x42);
    EXPECT_EQ(breaks, 1) << "DOS's check before the call took the Ctrl-C";
    EXPECT_EQ(pc_dos_getch(), 'a') << "the handler returned: the call goes on";
    EXPECT_EQ(breaks, 1);
}

/* The host's Ctrl-C is the PC's Ctrl-Break: the keyboard's interrupt empties
 * the buffer, leaves the key 0000h, sets 0040:0071 bit 7 and calls int 1Bh;
 * DOS's handler flags it, and DOS raises int 23h at its next check: console
 * calls with BREAK OFF, every call with BREAK ON.  A program's own 1Bh hook
 * sees it at interrupt time, and then DOS does not. */
static int breaks_23, breaks_1b;
static void on_23(struct regs *) { breaks_23++; }
// Counts and returns without chaining to the earlier vector; the last step of the test below
// depends on that.
static void on_1b(struct regs *) { breaks_1b++; }

TEST(Keyboard, ctrl_break_reaches_int_1bh_and_dos_raises_23h_at_its_check)
{
    sim_reset();
    pc_set_vector(0x23, pc_make_vector(on_23));
    // With interrupts off the break's interrupt stays pending, so the two letters can be seen in
    // the buffer before it empties them.
    pc_cli();
    sim_keys_text("ab\x03");
    EXPECT_EQ(sim_key_count(), 2) << "not yet: interrupts are off";
    pc_sti();
    EXPECT_EQ(sim_key_count(), 1);
    EXPECT_EQ(pc_kbd_read(), 0x0000) << "the buffer emptied but for the break's 0000h";
    EXPECT_EQ(pc_peekb(0x40, 0x71) & 0x80, 0x80);
    EXPECT_EQ(sim_pic_isr(0), 0) << "the interrupt was ended";

    uint8_t h, m, sec, hund;
    pc_dos_time(&h, &m, &sec, &hund);
    EXPECT_EQ(breaks_23, 0) << "BREAK OFF: no check outside console calls";
    sim_call(0x21, 0x0B00, 0, 0, 0);                    /* input status: a console call */
    EXPECT_EQ(breaks_23, 1);
    char row[81];
    sim_screen_row(0, row);
    EXPECT_EQ(std::string(row).substr(0, 2), "^C");
    // A second console call shows that the first one cleared the pending break.
    sim_call(0x21, 0x0B00, 0, 0, 0);
    EXPECT_EQ(breaks_23, 1) << "one break, raised once";

    // Function 3301h takes the new BREAK state in DL, the last argument here; 3300h reads it back.
    sim_call(0x21, 0x3301, 0, 0, 1);                    /* BREAK ON */
    EXPECT_EQ(sim_call(0x21, 0x3300, 0, 0, 0).dl, 1);
    sim_keys_text("\x03");
    pc_dos_time(&h, &m, &sec, &hund);
    EXPECT_EQ(breaks_23, 2) << "BREAK ON: every call checks";

    pc_set_vector(0x1B, pc_make_vector(on_1b));
    sim_keys_text("\x03");
    pc_kbd_ready();
    EXPECT_EQ(breaks_1b, 1) << "the program's hook, at interrupt time";
    // BREAK is still ON, so both calls check; the count stays at 2 because the hook kept DOS's own
    // 1Bh handler from flagging the break.
    pc_dos_time(&h, &m, &sec, &hund);
    sim_call(0x21, 0x0B00, 0, 0, 0);
    EXPECT_EQ(breaks_23, 2) << "a hook that does not pass it on keeps it from DOS";
}
