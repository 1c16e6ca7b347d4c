// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ATmega328P and what the bridge connects to it.
#include "tools/avr-bridge/avr_board.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <avr_adc.h>
#include <avr_extint.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_io.h>
#include <sim_regbit.h>
}

namespace avrbridge {

namespace {

    constexpr uint32_t kFrequency = 16000000;
    constexpr uint32_t kSupplyMillivolts = 5000;

    // simavr's own sleep callback sleeps in real time; the bridge keeps the time itself.
    void NoSleep(avr_t*, avr_cycle_count_t) { }

    // simavr writes its notes to standard output, where the bridge's own lines go; only its
    // errors are worth telling, on standard error.
    void Logger(avr_t*, const int level, const char* format, va_list ap)
    {
        if (level > LOG_ERROR)
            return;
        std::fputs("avr-bridge: simavr: ", stderr);
        std::vfprintf(stderr, format, ap);
    }

} // namespace

AvrBoard::~AvrBoard()
{
    if (m_avr) {
        avr_terminate(m_avr);
        free(m_avr);
    }
}

bool AvrBoard::Load(const std::string& elf, std::string& error)
{
    avr_global_logger_set(Logger);
    elf_firmware_t firmware;
    std::memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(elf.c_str(), &firmware) != 0) {
        error = elf + ": not an AVR ELF image that simavr can read";
        return false;
    }
    m_avr = avr_make_mcu_by_name("atmega328p");
    if (!m_avr) {
        error = "this simavr has no ATmega328P";
        return false;
    }
    avr_init(m_avr);
    m_avr->log = LOG_ERROR;
    m_avr->frequency = kFrequency;
    m_avr->vcc = m_avr->avcc = m_avr->aref = kSupplyMillivolts;
    // The firmware image says nothing of the part or its clock: those are the board's.
    firmware.frequency = kFrequency;
    avr_load_firmware(m_avr, &firmware);
    // The core has its own copy now; what elf_read_firmware allocated is the caller's.
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
#if ELF_SYMBOLS
    for (uint32_t i = 0; i < firmware.symbolcount; ++i)
        std::free(firmware.symbol[i]);
    std::free(firmware.symbol);
#endif
    m_avr->sleep = NoSleep;
    // D2 and D3 are inputs, and INT0 and INT1 too. Held low, simavr 1.6 polls them for its
    // low-level interrupt with a timer, whether the interrupt is on or not, and that timer can
    // keep its timer loop from ever ending (seen after two seconds with D2 low). The chip takes
    // a low level only when the interrupt is on, and the firmware never turns it on.
    avr_extint_set_strict_lvl_trig(m_avr, 0, 0);
    avr_extint_set_strict_lvl_trig(m_avr, 1, 0);

    for (avr_io_t* io = m_avr->io_port; io; io = io->next) {
        // The UART's record starts with its io record (avr_uart.h).
        if (std::strcmp(io->kind, "uart") == 0 && reinterpret_cast<avr_uart_t*>(io)->name == '0')
            m_uart = reinterpret_cast<avr_uart_t*>(io);
    }
    if (!m_uart) {
        error = "simavr's ATmega328P has no UART0";
        return false;
    }
    // Binary frames, not text for simavr's console.
    uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~AVR_UART_FLAG_STDIO;
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

    m_uartInput = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnUartOutput, this);
    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), OnXon, this);
    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), OnXoff, this);
    m_adc = avr_io_getirq(m_avr, AVR_IOCTL_ADC_GETIRQ, 0);
    m_portD = avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('D'), 0);
    m_portB = avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('B'), 0);
    for (int k = 0; k < kOutputCount; ++k)
        avr_irq_register_notify(m_portB + IOPORT_IRQ_PIN0 + k, OnOutputPin, this);
    ApplyLevels();
    return true;
}

void AvrBoard::ApplyLevels()
{
    for (int c = 0; c < kAdcCount; ++c)
        avr_raise_irq(m_adc + ADC_IRQ_ADC0 + c, uint32_t(m_millivolts[c]));
    for (int k = 0; k < kInputCount; ++k)
        avr_raise_irq(m_portD + IOPORT_IRQ_PIN2 + k, m_inputHigh[k] ? 1 : 0);
}

uint64_t AvrBoard::Cycles(uint64_t us) const { return us * (kFrequency / 1000000); }

uint64_t AvrBoard::NowUs() const { return m_avr->cycle / (kFrequency / 1000000); }

double AvrBoard::ByteUs() const
{
    return double(m_uart->cycles_per_byte) * 1e6 / double(kFrequency);
}

// simavr 1.6 counts eleven bit times for a byte of 8N1; the USART sends the start bit, the data
// bits, a parity bit if any and the stop bits: ten for 8N1. simavr works its figure out anew when
// the firmware changes the settings, so it is put right before every run.
void AvrBoard::CorrectByteTime()
{
    avr_t* avr = m_avr;
    const uint32_t ubrr
        = uint32_t(avr_regbit_get(avr, m_uart->ubrrh)) << 8 | avr_regbit_get(avr, m_uart->ubrrl);
    const bool u2x = avr_regbit_get(avr, m_uart->u2x);
    const bool twoStops = avr_regbit_get(avr, m_uart->usbs);
    const int dataBits = std::min(
        5 + avr_regbit_get(avr, m_uart->ucsz) + (avr_regbit_get(avr, m_uart->ucsz2) ? 4 : 0), 9);
    // UPM01:0, bits 5 and 4 of UCSR0C.
    const bool parity = (avr->data[m_uart->r_ucsrc] >> 4) & 3;
    const uint64_t bitCycles = uint64_t(u2x ? 8 : 16) * (ubrr + 1);
    const uint64_t byteCycles
        = bitCycles * uint64_t(1 + dataBits + (parity ? 1 : 0) + (twoStops ? 2 : 1));
    if (m_uart->cycles_per_byte != byteCycles)
        m_uart->cycles_per_byte = byteCycles;
}

void AvrBoard::Receive(uint64_t atUs, uint8_t byte)
{
    const uint64_t at = std::max(Cycles(atUs), m_avr->cycle);
    m_pending.push_back({ at, byte });
    // The UART takes the bytes one after the other, each a byte time after it starts.
    const uint64_t start = std::max(at, m_lastRxCycle);
    m_lastRxCycle = start + m_uart->cycles_per_byte;
    m_rxDoneUs = m_lastRxCycle / (kFrequency / 1000000);
}

void AvrBoard::FeedUart()
{
    while (!m_xoff && !m_pending.empty() && m_pending.front().cycle <= m_avr->cycle) {
        const uint8_t byte = m_pending.front().byte;
        m_pending.pop_front();
        avr_raise_irq(m_uartInput, byte);
    }
}

bool AvrBoard::RunTo(uint64_t us, std::string& error)
{
    const uint64_t target = Cycles(us);
    while (m_avr->cycle < target) {
        CorrectByteTime();
        FeedUart();
        uint64_t stop = target;
        if (!m_xoff && !m_pending.empty())
            stop = std::min(stop, std::max(m_pending.front().cycle, m_avr->cycle + 1));
        // A sleeping core jumps to its next timer; this one ends the jump where the bridge wants.
        avr_cycle_timer_cancel(m_avr, OnStop, this);
        avr_cycle_timer_register(m_avr, stop - m_avr->cycle, OnStop, this);
        while (m_avr->cycle < stop) {
            const int state = avr_run(m_avr);
            if (state == cpu_Done || state == cpu_Crashed) {
                error = state == cpu_Crashed ? "the firmware crashed"
                                             : "the firmware stopped (sleep with interrupts off)";
                return false;
            }
        }
    }
    FeedUart();
    return true;
}

uint64_t AvrBoard::OnStop(avr_t*, uint64_t, void*) { return 0; }

void AvrBoard::OnUartOutput(avr_irq_t*, uint32_t value, void* param)
{
    auto* self = static_cast<AvrBoard*>(param);
    // simavr hands the byte over as the firmware writes it; it is on the line a byte time later.
    const uint64_t done = self->m_avr->cycle + self->m_uart->cycles_per_byte;
    self->m_sent.push_back({ done / (kFrequency / 1000000), uint8_t(value) });
}

void AvrBoard::OnXon(avr_irq_t*, uint32_t, void* param)
{
    static_cast<AvrBoard*>(param)->m_xoff = false;
}

void AvrBoard::OnXoff(avr_irq_t*, uint32_t, void* param)
{
    static_cast<AvrBoard*>(param)->m_xoff = true;
}

void AvrBoard::OnOutputPin(avr_irq_t* irq, uint32_t value, void* param)
{
    auto* self = static_cast<AvrBoard*>(param);
    const int k = int(irq - (self->m_portB + IOPORT_IRQ_PIN0));
    const bool high = value != 0;
    if (k < 0 || k >= kOutputCount || self->m_pinHigh[k] == high)
        return;
    self->m_pinHigh[k] = high;
    self->m_pinChanges.push_back({ k, high });
}

std::vector<SentByte> AvrBoard::TakeSent() { return std::exchange(m_sent, {}); }

std::vector<PinChange> AvrBoard::TakePinChanges() { return std::exchange(m_pinChanges, {}); }

void AvrBoard::SetAdc(int channel, int millivolts)
{
    m_millivolts[channel] = millivolts;
    avr_raise_irq(m_adc + ADC_IRQ_ADC0 + channel, uint32_t(millivolts));
}

void AvrBoard::SetInput(int input, bool high)
{
    m_inputHigh[input] = high;
    avr_raise_irq(m_portD + IOPORT_IRQ_PIN2 + input, high ? 1 : 0);
}

void AvrBoard::Reset()
{
    avr_reset(m_avr);
    m_pending.clear();
    m_xoff = false;
    // The reset clears the port's view of its pins, but its IRQs keep their last values and pass
    // on only a change: each pin is given the other level first.
    for (int k = 0; k < kInputCount; ++k)
        avr_raise_irq(m_portD + IOPORT_IRQ_PIN2 + k, m_inputHigh[k] ? 0 : 1);
    ApplyLevels();
}

} // namespace avrbridge
