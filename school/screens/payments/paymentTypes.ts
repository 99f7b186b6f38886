// The rows the payments commands answer.

export type ReceiptLine = { id: number; label: string; amount: number };

// One receipt: the columns of its newest line, its line labels and the sum; its lines come by
// payments.receiptLines.
export type ReceiptSummary = {
  id: number;
  receipt_key: string;
  receipt_number: string | null;
  payment_date: string;
  student: string | null;
  class_name: string | null;
  method: string | null;
  mobile_operator: string | null;
  reference: string | null;
  categories: string[];
  amount: number;
};

export type PaymentClass = { id: number; name: string; room: string | null };

export type PaymentPupil = { id: number; class_id: number; name: string; class_name: string };

export type FeeTypeRow = {
  id: number;
  class_id: number;
  name: string;
  amount: number;
  frequency: string;
  class_name: string;
};

export type MonthRow = { month: string; label: string };

export type PaymentChoice = {
  key: string;
  kind: "fee" | "activity";
  id: number;
  label: string;
  amount: number;
  frequency: string;
};

// What the receipt dialog shows: a receipt key and its number, opened as a picker or after a save.
export type ReceiptSelection = { key: string; receiptNumber: string; picker: boolean };
