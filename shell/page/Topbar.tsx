import { CalendarRange, ChevronLeft, LogOut, Menu } from "lucide-react";
import type { AcademicYear, SessionUser } from "./screenProps";

export type TopbarProps = {
  user: SessionUser;
  actualActiveYear: AcademicYear | null;
  viewedYear: AcademicYear | null;
  sidebarOpen: boolean;
  onToggleSidebar: () => void;
  onReturnToActiveYear: () => void;
  onLogout: () => void;
};

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function Topbar(props: TopbarProps) {
  const { user, actualActiveYear: active, viewedYear: viewed } = props;
  const showViewed = viewed !== null && (active === null || viewed.id !== active.id);
  return (
    <header className="topbar">
      <button
        type="button"
        className="menu-toggle"
        aria-label={props.sidebarOpen ? "Replier le menu" : "Déplier le menu"}
        onClick={props.onToggleSidebar}
      >
        {props.sidebarOpen ? <ChevronLeft aria-hidden="true" /> : <Menu aria-hidden="true" />}
      </button>
      <div className="year-indicator">
        <CalendarRange size={18} aria-hidden="true" />
        {active ? (
          <>
            <span>Année active</span>
            <strong title={active.label}>{active.label}</strong>
            <em className="open">Ouverte</em>
          </>
        ) : (
          <strong title="Aucune année active">Aucune année active</strong>
        )}
      </div>
      {showViewed ? (
        <div className="viewed-year-indicator">
          <span>Consultation</span>
          <strong title={viewed.label}>{viewed.label}</strong>
          <em>{viewed.status === "closed" ? "Clôturée" : "Ouverte"}</em>
          <button type="button" onClick={props.onReturnToActiveYear}>
            Revenir à l’année active
          </button>
        </div>
      ) : null}
      <div className="user-pill">
        <span aria-hidden="true">{(user.full_name ?? "").charAt(0).toUpperCase()}</span>
        <div>
          <strong title={user.full_name ?? ""}>{user.full_name}</strong>
          <small>{capitalised(user.role ?? "")}</small>
        </div>
      </div>
      <button type="button" className="topbar-logout" title="Se déconnecter du compte" onClick={props.onLogout}>
        <LogOut aria-hidden="true" />
        <span>Déconnexion</span>
      </button>
    </header>
  );
}
