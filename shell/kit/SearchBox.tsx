import { Search } from "lucide-react";

export type SearchBoxProps = {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
};

// Hands the plain text to `onChange`, not the input event.
export function SearchBox({ value, onChange, placeholder = "Rechercher…" }: SearchBoxProps) {
  return (
    <label className="search-box">
      <Search size={18} aria-hidden="true" />
      <input type="text" value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}
