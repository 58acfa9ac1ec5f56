// The machine as the program sees it: DOS, BIOS, I/O ports, console, files.
//
// Everything the system's code does to the outside world goes through these
// calls. Each one stands for one DOS or BIOS service or one port access and
// passes what that service passes in its registers. Which machine answers
// (the virtual PC, the Linux host, real DOS) is chosen at link time.
#ifndef KRONDAL_PLATFORM_H
#define KRONDAL_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

// The program's static records (configuration, previous difference, open
// streams) are placed in one data section, so that a machine that runs the
// program several times in one process can reload them before each run,
// as DOS reloads a program's data segment from the executable.
#if defined(__GNUC__) && !defined(KRONDAL_DOS)
#define PCDATA __attribute__((section("pcdata"), used))
#else
#define PCDATA
#endif

// ---- DOS services, INT 21h -------------------------------------------
struct DosDate {
    uint16_t year;  // CX, 1980..2099
    uint8_t mon;    // DH
    uint8_t day;    // DL
    uint8_t dow;    // AL on get: day of week, 0 = Sunday; ignored on set
};
struct DosTime {
    uint8_t hour;  // CH
    uint8_t min;   // CL
    uint8_t sec;   // DH
    uint8_t hund;  // DL, hundredths
};
void dosgetdate(DosDate *d);            // function 2Ah
uint8_t dossetdate(const DosDate *d);   // function 2Bh; AL: 00h accepted, FFh rejected
void dosgettime(DosTime *t);            // function 2Ch
uint8_t dossettime(const DosTime *t);   // function 2Dh; AL: 00h accepted, FFh rejected

// Before the clocks are set: the local time `d`, `t` they are about to be
// set to, which stands `utcdif` hours from UTC and `dshour` more (1 when
// the time code has daylight saving on), in a configuration that keeps
// daylight saving when `dsflag` is non-zero. DOS and the PC's clocks keep
// no time zone, and a PC ignores this; a machine whose clock runs in a
// time zone of its own refuses the sets that would put it hours wrong,
// and takes this reading where its local time comes twice.
void pczone(int16_t utcdif, int16_t dsflag, int16_t dshour, const DosDate *d, const DosTime *t);

// ---- BIOS time services, INT 1Ah -------------------------------------
// Function 00h: ticks since midnight (CX:DX); *midnight gets AL, the
// midnight flag, which reading clears. midnight may be null.
uint32_t biosticks(uint8_t *midnight);
// Puts a midnight flag that function 00h returned back where the BIOS
// keeps it (byte 0040:0070), so that DOS's next clock read still sees it
// and advances its date; a flag of 0 changes nothing.
void biosmidnight(uint8_t flag);

// Real-time clock, all fields packed BCD. Each call returns the carry
// flag: 0 success, 1 failure (clock not running or absent).
struct RtcTime {
    uint8_t hour;  // CH
    uint8_t min;   // CL
    uint8_t sec;   // DH
    uint8_t dst;   // DL: daylight-saving option (read: as last set; set: 0 or 1)
};
struct RtcDate {
    uint8_t century;  // CH, 0x19 or 0x20
    uint8_t year;     // CL
    uint8_t mon;      // DH
    uint8_t day;      // DL
};
uint8_t rtcgettime(RtcTime *t);        // function 02h
uint8_t rtcsettime(const RtcTime *t);  // function 03h
uint8_t rtcgetdate(RtcDate *d);        // function 04h
uint8_t rtcsetdate(const RtcDate *d);  // function 05h

// ---- BIOS serial services, INT 14h -----------------------------------
// port is DX (0 = COM1). Results are AX as the BIOS returns it:
// init and status: AH line status, AL modem status;
// send: AH line status (bit 7 set on time-out), AL the character;
// receive: AH line status (bit 7 set on time-out), AL the character.
uint16_t int14init(uint16_t port, uint8_t param);  // function 00h, AL = parameter byte
uint16_t int14send(uint16_t port, uint8_t ch);     // function 01h
uint16_t int14recv(uint16_t port);                 // function 02h
uint16_t int14stat(uint16_t port);                 // function 03h
// Function 05h, extended port control (PS/2 and later BIOSes): write 0
// reads the modem control register into *mcr (BL), write 1 sets it from
// *mcr. Older BIOSes lack it and return with AX and BL unchanged.
uint16_t int14ctrl(uint16_t port, uint8_t write, uint8_t *mcr);

// ---- BIOS data area and I/O ports --------------------------------------
uint16_t peekw(uint16_t seg, uint16_t off);  // word at seg:off (segment 0x0040)
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t val);

// ---- A time daemon's reference clock ---------------------------------
// A machine whose clock a time daemon keeps (Linux, krondal --shm) takes
// the service's time as samples for the daemon in place of a clock set.
// DOS and a PC have no such daemon: they want no samples.
struct RefTime {
    uint16_t year;  // UTC, the full year
    uint8_t mon;
    uint8_t day;
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t leap;   // leap second due at the month's end: 0 none, 1 added, 2 dropped
};
// How many samples the machine wants from a call; 0: none, set the clocks.
int16_t refwanted(void);
// One sample: the UTC second that the on-time marker last received
// stands for. 1 given, 0 not (the machine tells why).
int16_t refsample(const RefTime *t);
// 1 when a machine that takes samples wants its CMOS clock set all the
// same, once, from the first line it takes.
int16_t refrtc(void);

// ---- When a character reached the serial port --------------------------
// A machine that notes the moment each character reaches its serial port
// gives, for the one the program took last, the low word of the BIOS tick
// count then and the share of that tick still to run, in percent, and
// returns 1. A PC notes nothing and returns 0: the program measures it.
int16_t rxtick(uint16_t *tick, float *share);

// ---- Console -----------------------------------------------------------
// Standard output, input and error of the program. Output is unbuffered:
// each message reaches the screen as it is printed.
FILE *conout(void);
FILE *conin(void);
FILE *conerr(void);
// 1 when a read of standard input will not keep the program waiting for
// the user: a key waits (INT 21h function 0Bh), the stream holds input,
// or the input is not the keyboard. A prompt polls it, and the break with
// it, so that a break acts at once rather than after the user's Enter.
int16_t conready(void);
// 1 when standard input is the keyboard and conin holds nothing of it
// yet: a prompt then reads its answer key by key (conkey), so that a break
// acts between the keys. DOS's own line read would hold a break until the
// user's Enter, and let it go unseen (it begins the line again).
int16_t conkeys(void);
// INT 21h function 06h, DL = FFh: the key typed first, taken without echo
// or break check; -1 when none waits. A Ctrl-C taken is the user's break
// (pcbreak says so from pcbrkon on) and gives -1, as does an extended key
// (its 00h and scan code both taken, as the 0000h that Ctrl-Break leaves).
int16_t conkey(void);
// Shows what the user types where DOS's line read would echo it: on the
// console device the keys come from (INT 21h function 40h, handle 0),
// whatever standard output has been redirected to.
void conecho(const char *s);

// ---- Files -------------------------------------------------------------
// Opens a file of the current directory as a DOS text-mode stream. Modes
// "rt", "wt", "at", "r+t" (the 't' may be left out). Reading turns CR LF
// into LF and ends at a Ctrl-Z that is the file's last byte (one amid the
// file is passed over); writing turns LF into CR LF; appending starts
// before a Ctrl-Z that ends the file. Null when it cannot be opened.
// Use the stdio calls on the stream and close it with fclose.
FILE *dosopen(const char *name, const char *mode);
// The DOS error code of the last dosopen that failed, as DOS returns it
// in AX: 2 file not found, 3 path not found, 4 no handle left, 5 access
// denied (a file there that may not be read: a directory, one without
// permission); 0 before any failure.
uint16_t dosopenerr(void);

// ---- The user's break ----------------------------------------------------
// From pcbrkon on, the user's break (Ctrl-C or Ctrl-Break; on a host the
// signals that end a program, or a console that takes no more output) no
// longer ends the program where it stands: it is noted, and the program
// ends the call itself. pcbreak is 0 until then, and then the exit status
// that tells the caller the program was broken off. Cheap enough for
// every tick of a wait.
void pcbrkon(void);
int16_t pcbreak(void);

// ---- Program end -------------------------------------------------------
[[noreturn]] void pcexit(int status);  // normal exit path, DOS function 4Ch
// Abnormal end: "Abnormal program termination" CR LF on standard error,
// exit status 3.
[[noreturn]] void pcabort(void);

#endif
