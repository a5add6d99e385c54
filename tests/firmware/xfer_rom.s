; The cooperating program of the file exchange. It reads the header that the
; host types at $C000 ("*", the name, Return, the size in decimal, Return),
; takes the chunks of the send into RAM at $00/6000 (status $00 asks for the
; next, $80 brings a full chunk of 8191 bytes, $FF the last), then offers the
; same bytes back: the header "QOR-XFER" with the name "HD:DOCS:COPY.BIN" at
; $00/4000, and after the host's "*" chunks of at most 8189 bytes (count at
; $4001, data at $4003) until a count of 0. After the host's "%" it quits
; with WDM $FF. Keys it does not wait for ("/") are skipped.
.p816
.segment "CODE"

size    = $10               ; the file's size (16 bits: the test's file fits)
remain  = $12
ptr     = $14
count   = $16
status  = $18
digit   = $1A

reset:
        sei
        clc
        xce
        rep #$30
        .a16
        .i16
        ldx #$01FF
        txs
        lda #0
        tcd
        sep #$20
        .a8
        lda #$FF
        sta $4000           ; not ready: the host's chunk waits
        jsr wait_star
skip_name:
        jsr getkey
        cmp #$8D
        bne skip_name
        rep #$20
        .a16
        stz size
digits:
        jsr getkey          ; returns with an 8-bit accumulator
        .a8
        cmp #$8D
        beq got_size
        rep #$20
        .a16
        and #$000F
        sta digit
        lda size
        asl a
        sta count           ; size * 2
        asl a
        asl a               ; size * 8
        clc
        adc count
        adc digit
        sta size
        bra digits

got_size:
        rep #$20
        .a16
        lda size
        sta remain
        lda #$6000
        sta ptr
take_chunk:
        sep #$20
        .a8
        stz $4000           ; ready for a chunk
wait_send:
        lda $4000
        beq wait_send
        sta status
        rep #$20
        .a16
        lda status
        and #$00FF
        cmp #$0080
        bne last_chunk
        lda #8191
        bra copy_in
last_chunk:
        lda remain
copy_in:
        sta count
        beq copied_in
        dec a
        ldx #$4001
        ldy ptr
        mvn #$00,#$00
        lda ptr
        clc
        adc count
        sta ptr
        lda remain
        sec
        sbc count
        sta remain
copied_in:
        lda status
        and #$00FF
        cmp #$0080
        beq take_chunk

; Offer the bytes back.
        ldx #0
offer:
        sep #$20
        .a8
        lda header,x
        sta $4000,x
        inx
        cpx #header_end - header
        bne offer
        jsr wait_star
        rep #$20
        .a16
        lda size
        sta remain
        lda #$6000
        sta ptr
give:
        rep #$20
        .a16
        lda remain
        cmp #8189
        bcc fits
        lda #8189
fits:
        sta count
        sta $4001           ; count, low byte first
        lda count
        beq finish
        dec a
        ldx ptr
        ldy #$4003
        mvn #$00,#$00
        lda ptr
        clc
        adc count
        sta ptr
        lda remain
        sec
        sbc count
        sta remain
        sep #$20
        .a8
        stz $4000           ; the chunk is there
wait_taken:
        lda $4000
        beq wait_taken
        bra give

finish:
        sep #$20
        .a8
        stz $4000
wait_end:
        lda $4000
        beq wait_end
wait_percent:
        jsr getkey
        cmp #$A5            ; '%'
        bne wait_percent
        .byte $42, $ff      ; WDM $FF: quit

; The next key, bit 7 set, with the strobe cleared; 8-bit accumulator on
; return.
getkey:
        sep #$20
        .a8
@wait:  lda $C000
        bpl @wait
        sta $C010
        rts

wait_star:
        jsr getkey
        cmp #$AA            ; '*'
        bne wait_star
        rts

header: .byte "QOR-XFER", "HD:DOCS:COPY.BIN", 0
header_end:

.segment "VECTORS"
        .res 28
        .word reset         ; $FFFC: emulation-mode RESET
        .word 0
