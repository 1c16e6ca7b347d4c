// SPDX-License-Identifier: GPL-3.0-or-later
// One simulated ATmega328P running a firmware image: its UART, input pins, output pins and ADC
// inputs as the bridge drives them. Times are in simulated microseconds since the start.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;

namespace avrbridge {

// Inputs on D2-D7 (bits 0-5 of the frame's input byte), outputs on D8-D13 (bits 0-5 of the
// output byte), gauges on A0-A5: the wiring of the firmware's board.h.
constexpr int kInputCount = 6;
constexpr int kOutputCount = 6;
constexpr int kAdcCount = 8;
constexpr int kMaxMillivolts = 5000;

struct SentByte
{
    uint64_t doneUs; // the end of its stop bit on the line
    uint8_t byte;
};

struct PinChange
{
    int output; // 0-5
    bool high;
};

class AvrBoard
{
public:
    AvrBoard() = default;
    ~AvrBoard();
    AvrBoard(const AvrBoard&) = delete;
    AvrBoard& operator=(const AvrBoard&) = delete;

    // Loads the ELF into a new ATmega328P at 16 MHz with 5 V on VCC, AVCC and AREF.
    bool Load(const std::string& elf, std::string& error);

    // Runs the AVR until its clock reaches us. False when it stopped for good (a crash, or a
    // sleep with interrupts off), error saying which.
    bool RunTo(uint64_t us, std::string& error);
    uint64_t NowUs() const;

    // A byte that starts on the RX line at atUs (not before the present): the UART has it one
    // byte time later, after the bytes before it.
    void Receive(uint64_t atUs, uint8_t byte);
    // The simulated time at which the UART has the last byte given to Receive.
    uint64_t ReceivedUs() const { return m_rxDoneUs; }

    std::vector<SentByte> TakeSent();
    std::vector<PinChange> TakePinChanges();

    void SetAdc(int channel, int millivolts);
    void SetInput(int input, bool high);
    // A reset as by the RESET pin: the firmware starts again; pins and ADC inputs keep the
    // levels the bridge set.
    void Reset();

    // One byte's time on the line at the UART's present settings, in microseconds.
    double ByteUs() const;

private:
    static void OnUartOutput(avr_irq_t* irq, uint32_t value, void* param);
    static void OnXon(avr_irq_t* irq, uint32_t value, void* param);
    static void OnXoff(avr_irq_t* irq, uint32_t value, void* param);
    static void OnOutputPin(avr_irq_t* irq, uint32_t value, void* param);
    static uint64_t OnStop(avr_t* avr, uint64_t when, void* param);

    void CorrectByteTime();
    void FeedUart();
    uint64_t Cycles(uint64_t us) const;
    void ApplyLevels();

    struct Pending
    {
        uint64_t cycle;
        uint8_t byte;
    };

    avr_t* m_avr = nullptr;
    avr_uart_t* m_uart = nullptr;
    avr_irq_t* m_uartInput = nullptr;
    avr_irq_t* m_adc = nullptr;
    avr_irq_t* m_portD = nullptr;
    avr_irq_t* m_portB = nullptr;
    bool m_xoff = false;
    std::deque<Pending> m_pending;
    uint64_t m_rxDoneUs = 0;
    uint64_t m_lastRxCycle = 0;
    std::vector<SentByte> m_sent;
    std::vector<PinChange> m_pinChanges;
    bool m_pinHigh[kOutputCount] = {};
    int m_millivolts[kAdcCount] = {};
    bool m_inputHigh[kInputCount] = { true, true, true, true, true, true };
};

} // namespace avrbridge
