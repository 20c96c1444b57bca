import { QRCodeSVG } from 'qrcode.react';

/** The code a phone's camera reads to join the room: the share link, dark on white. */
export function RoomQrCode({ link, title, size = 112 }: { link: string; title?: string; size?: number }) {
  return (
    <QRCodeSVG
      value={link}
      size={size}
      bgColor="#ffffff"
      fgColor="#2a1840"
      level="M"
      marginSize={1}
      {...(title !== undefined && { title })}
    />
  );
}
