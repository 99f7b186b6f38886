import { useState } from "react";
import { Card } from "../kit";
import { classesTabs, financeTabs, gradesTabs, visibleTo, type HubTab } from "./moduleCatalog";
import { hubTabScreens } from "./moduleScreens";
import type { ScreenProps } from "./screenProps";

export type HubTabsProps = { tabs: HubTab[]; active: string; onChange: (id: string) => void };

export function HubTabs({ tabs, active, onChange }: HubTabsProps) {
  return (
    <Card className="hub-tabs-card">
      <div className="module-tabs hub-tabs" role="tablist">
        {tabs.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === active}
            className={id === active ? "active" : ""}
            onClick={() => onChange(id)}
          >
            <Icon size={17} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
      </div>
    </Card>
  );
}

// Several screens under tabs; it starts on its first tab each time its module is shown, and every
// tab's screen gets the hub's props unchanged.
function Hub({ tabs, props }: { tabs: HubTab[]; props: ScreenProps }) {
  const [active, setActive] = useState(tabs[0].id);
  const shown = tabs.some((tab) => tab.id === active) ? active : tabs[0].id;
  const Screen = hubTabScreens[shown];
  return (
    <div className="module-hub">
      <HubTabs tabs={tabs} active={shown} onChange={setActive} />
      <Screen key={shown} {...props} />
    </div>
  );
}

export function ClassesHub(props: ScreenProps) {
  return <Hub tabs={classesTabs} props={props} />;
}

export function GradesHub(props: ScreenProps) {
  return <Hub tabs={gradesTabs} props={props} />;
}

export function FinanceHub(props: ScreenProps) {
  return <Hub tabs={visibleTo(financeTabs, props.user.role)} props={props} />;
}
