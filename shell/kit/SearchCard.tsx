import { Card } from "./Card";
import { SearchBox, type SearchBoxProps } from "./SearchBox";

export type SearchCardProps = SearchBoxProps & { className?: string };

// The search box alone on its card, above a list.
export function SearchCard({ className, ...search }: SearchCardProps) {
  return (
    <Card className={className}>
      <SearchBox {...search} />
    </Card>
  );
}
