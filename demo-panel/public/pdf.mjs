// A small, valid one-page PDF (PDF 1.4, the standard Helvetica font), made
// without any library. Used by the server for its files and by the pages for
// the documents they make themselves. Text is ASCII only: the standard fonts
// carry no Turkish letters without an encoding of their own.

// Returns the document as a string of one character per byte.
export function makePdf(lines) {
  const escaped = lines.map((line) => line.replace(/[\\()]/g, (c) => "\\" + c));
  const content =
    "BT /F1 18 Tf 72 760 Td 22 TL\n" +
    escaped.map((line) => `(${line}) Tj T*`).join("\n") +
    "\nET\n";
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " +
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, index) => {
    offsets.push(pdf.length);
    pdf += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

export function pdfBytes(lines) {
  const text = makePdf(lines);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}
