import { SideNav, SideNavDivider, SideNavItems, SideNavLink } from '@carbon/react';
import { Activity, CloudDownload, Dashboard, Launch, Report, Settings, User } from '@carbon/icons-react';
import type { ComponentType, MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useConfigSource } from '../client/useConfigSource';
import { EXTERNAL_LINKS, apiBaseUrlOf, externalUrl, openExternal, type ExternalLink } from '../shared/externalLinks';
import { hrefFor, revisitRoute, useRoutePath } from '../shared/hashRouter';

interface InternalItem {
  path: string;
  label: string;
  icon: ComponentType;
}

function useInternalItems(): InternalItem[] {
  const { t } = useTranslation();
  return [
    { path: '/', label: t('nav.dashboard'), icon: Dashboard },
    { path: '/discovered', label: t('nav.discovered'), icon: CloudDownload },
    // The configuration page's item carries the "settings" label.
    { path: '/configuration', label: t('nav.settings'), icon: Settings },
    { path: '/auth', label: t('nav.auth'), icon: User },
    { path: '/logs', label: t('nav.logs'), icon: Activity },
    { path: '/diagnostics', label: t('nav.diagnostics'), icon: Report },
  ];
}

function ExternalNavLink({ link, label, url }: { link: ExternalLink; label: string; url: string | null }) {
  const { t } = useTranslation();
  if (url === null) {
    return (
      <SideNavLink
        role="link"
        aria-disabled="true"
        className="nav-link--unavailable"
        title={t('nav.externalUnavailable')}
        data-testid={link.testId}
        renderIcon={Launch}
        onClick={(event: MouseEvent) => event.preventDefault()}
      >
        {label}
      </SideNavLink>
    );
  }
  return (
    <SideNavLink
      href={url}
      target="_blank"
      rel="noopener noreferrer"
      title={`${t('nav.openInBrowser')} \u2014 ${url}`}
      data-testid={link.testId}
      renderIcon={Launch}
      onClick={(event: MouseEvent) => {
        // The window keeps its page; the host hands the new context to the default browser.
        event.preventDefault();
        openExternal(url);
      }}
    >
      {label}
    </SideNavLink>
  );
}

export function NavRail() {
  const { t } = useTranslation();
  const routePath = useRoutePath();
  const items = useInternalItems();
  // Loaded once for the page's lifetime; a saved change shows after a reload.
  const config = useConfigSource();
  const base = apiBaseUrlOf(config.data);
  const externalLabels: Record<ExternalLink['testId'], string> = {
    'external-protocols': t('nav.protocols'),
    'external-admin': t('nav.admin'),
  };

  return (
    <SideNav aria-label="Side navigation" isRail>
      <SideNavItems>
        {items.map((item) => {
          const current = routePath === item.path;
          return (
            <SideNavLink
              key={item.path}
              href={hrefFor(item.path)}
              renderIcon={item.icon}
              isActive={current}
              aria-current={current ? 'page' : undefined}
              // The same fragment fires no hashchange: tell the router, so a failed page is reset.
              onClick={current ? revisitRoute : undefined}
            >
              {item.label}
            </SideNavLink>
          );
        })}
        <SideNavDivider />
        {EXTERNAL_LINKS.map((link) => (
          <ExternalNavLink
            key={link.testId}
            link={link}
            label={externalLabels[link.testId]}
            url={externalUrl(base, link.path)}
          />
        ))}
      </SideNavItems>
    </SideNav>
  );
}
