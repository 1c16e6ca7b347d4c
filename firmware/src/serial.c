// SPDX-License-Identifier: GPL-3.0-or-later
// The UART rings and their interrupts.
#include "serial.h"

#include "idle.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <util/atomic.h>

#define BAUD 9600
#include <util/setbaud.h>

// Powers of two, so an index wraps with a mask.
#define RX_SIZE 64
#define TX_SIZE 64

static volatile uint8_t s_rx[RX_SIZE];
static volatile uint8_t s_rxHead;
static volatile uint8_t s_rxTail;
static volatile uint8_t s_tx[TX_SIZE];
static volatile uint8_t s_txHead;
static volatile uint8_t s_txTail;

void SerialInit(void)
{
    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A = _BV(U2X0);
#else
    UCSR0A = 0;
#endif
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    // A byte without its stop bit is line noise, not a character.
    if (status & _BV(FE0))
        return;
    const uint8_t next = (uint8_t)((s_rxHead + 1) & (RX_SIZE - 1));
    // A full ring drops the newest byte; the command parser finds its footing again by itself.
    if (next == s_rxTail)
        return;
    s_rx[s_rxHead] = byte;
    s_rxHead = next;
}

ISR(USART_UDRE_vect)
{
    if (s_txHead == s_txTail) {
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
        return;
    }
    UDR0 = s_tx[s_txTail];
    s_txTail = (uint8_t)((s_txTail + 1) & (TX_SIZE - 1));
}

int16_t SerialRead(void)
{
    if (s_rxHead == s_rxTail)
        return -1;
    const uint8_t byte = s_rx[s_rxTail];
    s_rxTail = (uint8_t)((s_rxTail + 1) & (RX_SIZE - 1));
    return byte;
}

uint8_t SerialReadable(void) { return s_rxHead != s_rxTail; }

uint8_t SerialRoom(void)
{
    uint8_t used;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { used = (uint8_t)((s_txHead - s_txTail) & (TX_SIZE - 1)); }
    return (uint8_t)(TX_SIZE - 1 - used);
}

void SerialWrite(uint8_t byte)
{
    const uint8_t next = (uint8_t)((s_txHead + 1) & (TX_SIZE - 1));
    while (next == s_txTail)
        IdleUntilInterrupt();
    s_tx[s_txHead] = byte;
    s_txHead = next;
    UCSR0B |= _BV(UDRIE0);
}

void SerialWriteBytes(const uint8_t* bytes, uint8_t count)
{
    while (count--)
        SerialWrite(*bytes++);
}

void SerialWriteFlash(const char* text)
{
    uint8_t c;
    while ((c = pgm_read_byte(text++)) != 0)
        SerialWrite(c);
}
